// Who is signed in, sign-out, the automatic reports switch and a note to the admins with the
// latest log.

import { useEffect, useState } from 'react'
import { toast } from 'sonner'
import { commands } from '../ipc/commands'
import type { AuthStatus } from '../ipc/types'
import { useSettings } from '../stores/settings'
import { Icon } from '../lib/icons'
import { REPORT_NOTE_MAX, useReportForm } from '../report/reportForm'
import { Button } from '../ui/button'
import { ConfirmDialog } from '../ui/dialog'
import { TextArea } from '../ui/input'
import { Skeleton } from '../ui/skeleton'
import { Switch } from '../ui/switch'
import { Isolate } from '../ui/isolate'

function UserCard() {
  // undefined while the host has not answered; null when it failed or nobody is signed in.
  const [status, setStatus] = useState<AuthStatus | null | undefined>(undefined)
  const [confirm, setConfirm] = useState(false)
  useEffect(() => {
    let gone = false
    commands
      .authStatus()
      .then((s) => !gone && setStatus(s))
      .catch(() => !gone && setStatus(null))
    return () => {
      gone = true
    }
  }, [])

  const signOut = () => {
    setConfirm(false)
    commands.logout().catch((err: unknown) => toast.error(typeof err === 'string' ? err : 'Đăng xuất thất bại'))
  }

  const user = status?.user
  return (
    <section aria-label="Người dùng" className="flex min-h-[104px] items-center gap-4 rounded-[14px] border border-line bg-panel p-5">
      {status === undefined ? (
        <>
          <Skeleton className="size-16 rounded-full" />
          <div className="flex flex-col gap-2">
            <Skeleton className="h-5 w-40" />
            <Skeleton className="h-4 w-56" />
          </div>
        </>
      ) : (
        user && (
          <>
            {user.avatar ? (
              <img src={user.avatar} alt="" draggable={false} className="size-16 rounded-full object-cover" />
            ) : (
              <span data-no-avatar="" className="flex size-16 items-center justify-center rounded-full bg-panel-2">
                <Icon name="user" size={26} className="text-faint" />
              </span>
            )}
            <div className="min-w-0 flex-1">
              <div className="truncate font-display text-xl font-bold">
                <Isolate>{user.name}</Isolate>
              </div>
              <div className="tnum text-sm text-mute">{user.steamId}</div>
            </div>
            <Button variant="destructive" onClick={() => setConfirm(true)}>
              <Icon name="logout" size={16} />
              Đăng xuất
            </Button>
          </>
        )
      )}
      <ConfirmDialog
        open={confirm}
        danger
        title="Đăng xuất"
        body="Overlay và voice sẽ dừng cho đến khi bạn đăng nhập lại."
        confirmLabel="Đăng xuất"
        onConfirm={signOut}
        onCancel={() => setConfirm(false)}
      />
    </section>
  )
}

function Reports() {
  const [settings, update] = useSettings()
  const { note, setNote, sending, send } = useReportForm()
  return (
    <section aria-label="Báo lỗi (bản beta)" className="flex flex-col gap-5 rounded-[14px] border border-line bg-panel p-5">
      <h3 className="m-0 font-display text-base font-bold">Báo lỗi (bản beta)</h3>
      <div className="flex items-center gap-4">
        <div className="min-w-0 flex-1">
          <div className="text-sm font-semibold">Gửi báo lỗi tự động</div>
          <div className="text-xs text-mute">Khi launcher, overlay lỗi hoặc The Isle bị sập. Không gửi mật khẩu, token, IP</div>
        </div>
        {settings ? (
          <Switch
            label="Gửi báo lỗi tự động"
            checked={settings.crashReports}
            onCheckedChange={(on) => update((s) => ({ ...s, crashReports: on }))}
          />
        ) : (
          <Skeleton className="h-8 w-14 rounded-full" />
        )}
      </div>
      <div className="flex flex-col gap-2 border-t border-line pt-5">
        <div className="text-sm font-semibold">Gửi log cho admin</div>
        <div className="text-xs text-mute">Gặp lỗi thì ghi ngắn bạn đang làm gì, launcher gửi kèm log gần nhất</div>
        <TextArea
          aria-label="Ghi chú cho admin"
          value={note}
          maxLength={REPORT_NOTE_MAX}
          placeholder="Ví dụ: mở F8 thì overlay đứng"
          onChange={(e) => setNote(e.target.value)}
        />
        <div className="flex justify-end">
          <Button variant="amber" disabled={sending} aria-busy={sending || undefined} onClick={() => void send()}>
            <Icon name="send" size={16} />
            Gửi log
          </Button>
        </div>
      </div>
    </section>
  )
}

export function AccountPage() {
  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-5">
      <UserCard />
      <Reports />
    </div>
  )
}
