// The account settings that the web service keeps: what friends and clan mates
// see, who may reach the player, the leaderboard and the overlay's notices.

import { useEffect, useRef, useState, type ReactNode } from 'react'
import { toast } from 'sonner'
import { accountSaveOk, loadAccountSettings, saveAccountSettings, type AccountSettings } from '../../stores/accountSettings'
import { useData } from '../../ipc/hooks'
import { useAuth } from '../../stores/auth'
import { webApi } from '../../ipc/webApi'
import { Badge, LoadError, PanelCard } from '../../ui/bits'
import { Segmented } from '../../ui/segmented'
import type { Option } from '../../ui/select'
import { Skeleton } from '../../ui/skeleton'
import { Switch } from '../../ui/switch'
import { viewerRole } from '../clan/clanShared'
import { createSettingsSaver, type SettingsEdit, type SettingsSaver } from './settingsSaver'

const NOT_LOADED = 'Chưa đăng nhập hoặc máy chủ lỗi.'

async function loadSettings(): Promise<AccountSettings> {
  const settings = await loadAccountSettings()
  if (!settings) throw NOT_LOADED
  return settings
}

async function loadIsLeader(): Promise<boolean> {
  try {
    const reply = await webApi<{ role?: unknown }>('GET', '/api/me/clan')
    return reply.status === 200 && viewerRole(reply.body?.role) === 'leader'
  } catch {
    return false
  }
}

const friendRequestOptions: Option<AccountSettings['friendRequests']>[] = [
  { value: 'all', label: 'Mọi người' },
  { value: 'clan', label: 'Cùng clan' },
  { value: 'none', label: 'Không ai' },
]
const cardOptions: Option<AccountSettings['cardsFrom']>[] = [
  { value: 'all', label: 'Mọi người' },
  { value: 'friends', label: 'Bạn bè và clan' },
  { value: 'none', label: 'Không ai' },
]
const inviteOptions: Option<AccountSettings['clanInvites']>[] = [
  { value: 'all', label: 'Mọi người' },
  { value: 'friends', label: 'Bạn bè' },
  { value: 'none', label: 'Không ai' },
]

export function PrivacySettingsPage() {
  const auth = useAuth()
  const signedIn = auth?.loggedIn === true
  const settings = useData(loadSettings, signedIn)
  const leader = useData(loadIsLeader, signedIn)
  const [shown, setShown] = useState<AccountSettings | null>(null)
  const saver = useRef<SettingsSaver | null>(null)

  // The first record loaded becomes the working copy; later loads leave it be.
  useEffect(() => {
    if (!settings.data || saver.current) return
    saver.current = createSettingsSaver({
      saved: settings.data,
      save: saveAccountSettings,
      accepted: accountSaveOk,
      show: setShown,
      failed: () => toast.error('Không lưu được cài đặt'),
    })
    setShown(saver.current.current())
  }, [settings.data])

  if (!shown) {
    if (settings.error) return <LoadError error={settings.error} onRetry={settings.retry} />
    return (
      <section aria-label="Cài đặt" className="flex flex-col gap-4">
        <Skeleton className="h-48" />
        <Skeleton className="h-32" />
        <Skeleton className="h-40" />
      </section>
    )
  }

  const edit = (e: SettingsEdit) => saver.current?.edit(e)
  const toggle = (label: string, value: boolean, apply: (s: AccountSettings, on: boolean) => void) => (
    <Switch
      label={label}
      checked={value}
      onCheckedChange={(on) =>
        edit((s) => {
          apply(s, on)
          return s
        })
      }
    />
  )

  return (
    <section aria-label="Cài đặt" className="flex max-w-3xl flex-col gap-4">
      <Section title="Quyền riêng tư">
        <Heading title="Với bạn bè" hint="Bạn bè không thấy những mục bạn ẩn" />
        <Row title="Ẩn vị trí trên bản đồ">
          {toggle('Ẩn vị trí với bạn bè', shown.privacy.friends.hidePos, (s, on) => (s.privacy.friends.hidePos = on))}
        </Row>
        <Row title="Ẩn khủng long đang chơi">
          {toggle('Ẩn khủng long với bạn bè', shown.privacy.friends.hideDino, (s, on) => (s.privacy.friends.hideDino = on))}
        </Row>
        <Heading title="Với thành viên clan" hint="Thành viên clan không thấy những mục bạn ẩn" />
        <Row title="Ẩn vị trí trên bản đồ">
          {toggle('Ẩn vị trí với clan', shown.privacy.clan.hidePos, (s, on) => (s.privacy.clan.hidePos = on))}
        </Row>
        <Row title="Ẩn khủng long đang chơi">
          {toggle('Ẩn khủng long với clan', shown.privacy.clan.hideDino, (s, on) => (s.privacy.clan.hideDino = on))}
        </Row>
        {leader.data === true && (
          <Row title="Ẩn tất cả trong clan" hint="Dành cho chủ clan: cả clan không thấy vị trí và khủng long của nhau">
            {toggle('Ẩn tất cả trong clan', shown.privacy.clanHideAll, (s, on) => (s.privacy.clanHideAll = on))}
          </Row>
        )}
        <p className="m-0 px-5 text-xs text-faint">Party không bị ẩn, vì game đã cho thấy nhau.</p>
      </Section>

      <PanelCard className="flex-row items-center gap-3 px-5 opacity-70">
        <div className="flex flex-1 flex-col">
          <span className="font-semibold">Liên kết Discord</span>
          <span className="text-sm text-mute">Nhận thông báo và lời mời qua Discord</span>
        </div>
        <Badge variant="muted">Sắp có</Badge>
      </PanelCard>

      <Section title="Lời mời và tương tác">
        <Row title="Ai được gửi lời mời kết bạn" wide>
          <Segmented
            label="Lời mời kết bạn"
            value={shown.friendRequests}
            options={friendRequestOptions}
            onValueChange={(v) => edit((s) => ({ ...s, friendRequests: v }))}
            className="w-[26rem]"
          />
        </Row>
        <Row title="Nhận thẻ hồ sơ F6 từ" wide>
          <Segmented
            label="Nhận thẻ hồ sơ"
            value={shown.cardsFrom}
            options={cardOptions}
            onValueChange={(v) => edit((s) => ({ ...s, cardsFrom: v }))}
            className="w-[26rem]"
          />
        </Row>
        <Row title="Mời vào clan từ" wide>
          <Segmented
            label="Mời vào clan"
            value={shown.clanInvites}
            options={inviteOptions}
            onValueChange={(v) => edit((s) => ({ ...s, clanInvites: v }))}
            className="w-[26rem]"
          />
        </Row>
      </Section>

      <Section title="Hiển thị">
        <Row title="Ẩn tên trên bảng xếp hạng công khai">
          {toggle('Ẩn tên trên bảng xếp hạng', shown.hideLeaderboard, (s, on) => (s.hideLeaderboard = on))}
        </Row>
        <Row title="Thông báo trong overlay: Lời mời">
          {toggle('Thông báo lời mời', shown.notify.invites, (s, on) => (s.notify.invites = on))}
        </Row>
        <Row title="Thông báo trong overlay: Battle">
          {toggle('Thông báo Battle', shown.notify.battle, (s, on) => (s.notify.battle = on))}
        </Row>
        <Row title="Thông báo trong overlay: Thẻ hồ sơ F6">
          {toggle('Thông báo thẻ hồ sơ', shown.notify.cards, (s, on) => (s.notify.cards = on))}
        </Row>
        <Row title="Thông báo trong overlay: Vùng khủng long AI">
          {toggle('Thông báo vùng khủng long AI', shown.notify.aizones, (s, on) => (s.notify.aizones = on))}
        </Row>
      </Section>
    </section>
  )
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <PanelCard className="gap-0 py-3" aria-label={title}>
      <h2 className="m-0 px-5 pt-1 pb-2 font-display text-base font-bold">{title}</h2>
      <div className="flex flex-col">{children}</div>
    </PanelCard>
  )
}

function Heading({ title, hint }: { title: string; hint: string }) {
  return (
    <div className="flex items-baseline justify-between gap-3 px-5 pt-3 pb-1">
      <span className="kicker">{title}</span>
      <span className="text-xs text-faint">{hint}</span>
    </div>
  )
}

function Row({ title, hint, wide, children }: { title: string; hint?: string; wide?: boolean; children: ReactNode }) {
  return (
    <div className={`flex items-center gap-4 px-5 py-2.5 ${wide ? 'flex-wrap' : ''}`}>
      {/* A wide control goes under its title where both do not fit on one line at ease. */}
      <div className={`flex min-w-0 flex-1 flex-col ${wide ? 'basis-52' : ''}`}>
        <span className="text-sm">{title}</span>
        {hint && <span className="text-xs text-faint">{hint}</span>}
      </div>
      {children}
    </div>
  )
}
