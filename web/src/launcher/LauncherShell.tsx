// The launcher window's root: a skeleton until the sign-in state is known, the
// sign-in page while signed out, and otherwise the sidebar frame around the
// current page with the notices, the notification centre, the toasts and the
// update and sign-out confirmations.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { toast } from 'sonner'
import { commands, events } from '../ipc/commands'
import type { UpdateInfo } from '../ipc/types'
import { useEvent } from '../ipc/hooks'
import { useAuth } from '../stores/auth'
import { normalizeNotification, notifyKindLabels, unreadCount, useNotifications, type Notification } from '../stores/notifications'
import { useLiveStatus } from '../stores/liveStore'
import { LiveStatusPill } from '../ui/bits'
import { ConfirmDialog } from '../ui/dialog'
import { SidebarInset, SidebarProvider, SidebarTrigger } from '../ui/sidebar'
import { LoginPage } from './LoginPage'
import { BanNotice, ElevatedNotice, useElevatedNotice } from '../notices/alerts'
import { ImportantNotification, NotificationBell, NotificationCentre, NotificationTile } from './NotificationCentre'
import { useCurrentPage } from './currentPage'
import { pageOf } from './pages'
import { ReportDialog } from '../report/ReportDialog'
import { Sidebar } from './Sidebar'
import { WindowControls } from './TitleBar'
import { LauncherFrame, StartScreen } from './LauncherFrame'
import { Toaster } from '../notices/toaster'
import { toastError } from './toastError'

export const UPDATE_CHECK_MS = 120000
export const NOTIFY_TOAST_MS = 6000
// Toasts stand below the page's header (44 px on the inset's 8 px margin), off its title and bell.
const TOAST_TOP = 60

/** Asks the host for an update at once, every two minutes and whenever the window gains focus. */
function useUpdateCheck(enabled: boolean, onInfo: (info: UpdateInfo) => void): void {
  const latest = useRef(onInfo)
  useEffect(() => {
    latest.current = onInfo
  })
  useEffect(() => {
    if (!enabled) return
    let gone = false
    const check = () => {
      commands
        .checkUpdate()
        .then((info) => {
          if (!gone) latest.current(info)
        })
        .catch(() => {})
    }
    check()
    const timer = setInterval(check, UPDATE_CHECK_MS)
    window.addEventListener('focus', check)
    return () => {
      gone = true
      clearInterval(timer)
      window.removeEventListener('focus', check)
    }
  }, [enabled])
}

type Confirm = 'update' | 'signOut' | null

function openWebSite(): void {
  commands
    .webBase()
    .then((url) => commands.openUrl(url))
    .catch(toastError('Không mở được trang web'))
}

export function LauncherShell() {
  const auth = useAuth()
  const elevated = useElevatedNotice()
  const liveStatus = useLiveStatus()
  const loggedIn = auth?.loggedIn === true
  const { list, read } = useNotifications(loggedIn)

  // Kept across sign-out: signing in again returns to the same page; and across a new web
  // process for this window.
  const [pageId, setPageId] = useCurrentPage()
  const [update, setUpdate] = useState<UpdateInfo | null>(null)
  const [confirm, setConfirm] = useState<Confirm>(null)
  const [reportOpen, setReportOpen] = useState(false)
  const [centreOpen, setCentreOpen] = useState(false)
  const [important, setImportant] = useState<Notification | null>(null)
  const importantChecked = useRef(false)

  useUpdateCheck(loggedIn, setUpdate)

  const raiseNotifyToast = (n: Notification) =>
    toast(n.title, {
      description: notifyKindLabels[n.kind],
      icon: <NotificationTile n={n} size={26} />,
      duration: NOTIFY_TOAST_MS,
      action: { label: 'Xem', onClick: () => setCentreOpen(true) },
    })

  // What was open belongs to the session that ended.
  useEffect(() => {
    if (loggedIn) return
    setConfirm(null)
    setReportOpen(false)
    setCentreOpen(false)
    setImportant(null)
  }, [loggedIn])

  useEvent(events.live, (message) => {
    if (!loggedIn || message?.type !== 'notify') return
    const n = normalizeNotification(message)
    if (!n) return
    if (n.important) {
      setImportant(n)
      return
    }
    raiseNotifyToast(n)
  })

  // Once per page load: the first important entry still unread comes to the front.
  useEffect(() => {
    if (importantChecked.current || list === null) return
    importantChecked.current = true
    const first = list.find((n) => n.important && !n.read)
    if (first) setImportant(first)
  }, [list])

  // A new notification or toast re-renders this root; the sidebar and the page stand as they
  // are unless what they show changed (a page re-render costs a restyle and a repaint).
  const page = pageOf(pageId)
  // Every page opens at its top, whatever the page before it was scrolled to.
  const scroller = useRef<HTMLDivElement>(null)
  useLayoutEffect(() => {
    const area = scroller.current
    if (area) {
      area.scrollTop = 0
      area.scrollLeft = 0
    }
  }, [page.id])
  const user = auth?.user ?? null
  const sidebar = useMemo(
    () => (
      <Sidebar
        page={page.id}
        onSelect={setPageId}
        user={user}
        update={update}
        onUpdate={() => setConfirm('update')}
        onReport={() => setReportOpen(true)}
        onOpenWeb={openWebSite}
        onSignOut={() => setConfirm('signOut')}
      />
    ),
    [page.id, user, update],
  )
  const content = useMemo(() => <page.Page />, [page])

  if (auth === null) return <StartScreen />
  if (!loggedIn) {
    return (
      <LauncherFrame>
        <LoginPage />
      </LauncherFrame>
    )
  }

  const installUpdate = () => {
    setConfirm(null)
    const loading = toast.loading('Đang tải bản cập nhật…')
    // On success the program restarts; the call never returns here.
    commands.installUpdate().catch((err: unknown) => {
      toast.dismiss(loading)
      toastError('Cập nhật thất bại')(err)
    })
  }
  const signOut = () => {
    setConfirm(null)
    // The sign-in page follows from auth://changed.
    commands.logout().catch(toastError('Đăng xuất thất bại'))
  }
  const markImportantRead = (n: Notification) => {
    setImportant(null)
    read([n.id])
  }

  return (
    <>
      <SidebarProvider className="flex-1 bg-sidebar">
        {sidebar}
        <SidebarInset>
          <header data-drag-region data-page-header className="flex h-11 shrink-0 items-center gap-2 border-b border-line pl-3">
            <SidebarTrigger />
            <div aria-hidden="true" className="h-4 w-px shrink-0 bg-line-2" />
            <h1 className="m-0 min-w-0 truncate pl-1 font-display text-[15px] font-bold">{page.label}</h1>
            <div className="min-w-4 flex-1 self-stretch" />
            <LiveStatusPill status={liveStatus} />
            <NotificationBell count={unreadCount(list)} onClick={() => setCentreOpen(true)} />
            <WindowControls className="ml-1" />
          </header>
          <div ref={scroller} data-page-scroll className="min-h-0 flex-1 overflow-x-hidden overflow-y-auto p-6 [scrollbar-gutter:stable_both-edges]">
            <ElevatedNotice show={elevated} className="mx-auto mb-5 max-w-3xl" />
            <BanNotice ban={auth.user?.ban} className="mx-auto mb-5 max-w-3xl" />
            <div className={page.frame}>
              {content}
            </div>
          </div>
        </SidebarInset>
      </SidebarProvider>
      <Toaster offset={{ top: TOAST_TOP }} mobileOffset={{ top: TOAST_TOP }} />
      <ReportDialog open={reportOpen} onClose={() => setReportOpen(false)} />
      <NotificationCentre open={centreOpen} onOpenChange={setCentreOpen} list={list} read={read} />
      <ImportantNotification n={important} onRead={markImportantRead} />
      <ConfirmDialog
        open={confirm === 'update'}
        title={`Cập nhật lên v${update?.version ?? ''}`}
        body="Ứng dụng sẽ tải bản mới và khởi động lại."
        confirmLabel="Cập nhật"
        onConfirm={installUpdate}
        onCancel={() => setConfirm(null)}
      />
      <ConfirmDialog
        open={confirm === 'signOut'}
        danger
        title="Đăng xuất"
        body="Overlay và voice sẽ dừng cho đến khi bạn đăng nhập lại."
        confirmLabel="Đăng xuất"
        onConfirm={signOut}
        onCancel={() => setConfirm(null)}
      />
    </>
  )
}
