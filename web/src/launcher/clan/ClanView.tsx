// The player's clan: its card, capacity and fund, the members by role, the
// management column and the fund's history, with the dialogs of each action.

import { ChevronUp, Coins, Crown, UserPlus } from 'lucide-react'
import { useMemo, useState } from 'react'
import type { Method } from '../../ipc/webApi'
import { Icon } from '../../lib/icons'
import { useLiveSelect } from '../../stores/liveStore'
import { Badge, PanelCard } from '../../ui/bits'
import { Button } from '../../ui/button'
import { ConfirmDialog } from '../../ui/dialog'
import { Input } from '../../ui/input'
import { Meter } from '../../ui/meter'
import {
  ClanBadge,
  clanAction,
  clanColor,
  clanColors,
  clanNumber,
  clanPermissions,
  MAX_VICES,
  roleLabels,
  roleOrder,
  UPGRADE_STEP,
  upgradeCost,
  viewerRole,
  type Clan,
  type JoinRequest,
} from './clanShared'
import { DepositDialog, DescriptionDialog, DisbandDialog, TransferDialog } from './ClanDialogs'
import { ClanLedger } from './ClanLedger'
import { MemberRow, shownOfClanmates, withLive, type ShownMember } from './MemberRow'
import { agoText, Avatar, ClanCardDialog } from './people'
import { Isolate } from '../../ui/isolate'

type Confirm = { kind: 'kick'; member: ShownMember } | { kind: 'leave' } | { kind: 'upgrade' } | null
type OpenDialog = 'deposit' | 'description' | 'transfer' | 'disband' | null

export interface ClanViewProps {
  clan: Clan
  viewerRole: string | null
  requests: JoinRequest[]
  myId: string
  onDone: () => void
}

export function ClanView({ clan, viewerRole: roleText, requests, myId, onDone }: ClanViewProps) {
  const viewer = viewerRole(roleText)
  const clanmates = useLiveSelect(shownOfClanmates)
  const [busy, setBusy] = useState(false)
  const [confirm, setConfirm] = useState<Confirm>(null)
  const [dialog, setDialog] = useState<OpenDialog>(null)
  const [invite, setInvite] = useState('')
  const [card, setCard] = useState<{ steamId: string; name: string } | null>(null)

  const members = useMemo(() => clan.members.map((m) => withLive(m, clanmates[m.steamId])), [clan.members, clanmates])
  const vices = members.filter((m) => m.role === 'vice').length
  const full = members.length >= clan.capacity
  const cost = upgradeCost(clan.capacity)
  const base = `/api/clans/${clan.id}`
  const color = clanColor(clan.color)

  /** Runs one action; on success the open dialog closes (when `closes`) and the clan reloads. */
  const run = async (method: Method, path: string, body: unknown, success: string | undefined, closes = true) => {
    setBusy(true)
    try {
      const ok = await clanAction(method, path, body, success)
      if (!ok) return false
      if (closes) {
        setConfirm(null)
        setDialog(null)
      }
      onDone()
      return true
    } finally {
      setBusy(false)
    }
  }

  const closeDialog = () => setDialog(null)
  const others = members.filter((m) => m.role !== 'leader')

  return (
    <div className="grid gap-4 xl:grid-cols-[minmax(0,1fr)_340px]">
      <div className="flex min-w-0 flex-col gap-4">
        <PanelCard className="flex-row items-start gap-4 px-5">
          <ClanBadge tag={clan.tag} color={clan.color} />
          <div className="flex min-w-0 flex-1 flex-col gap-2">
            <div className="flex flex-wrap items-center gap-2">
              <h2 className="m-0 font-display text-xl font-bold">
                <Isolate>{clan.name}</Isolate>
              </h2>
              <span className="font-display font-bold" style={{ color }}>[<Isolate>{clan.tag}</Isolate>]</span>
              {viewer && (
                <Badge variant="warn">
                  {viewer === 'leader' && <Crown size={13} aria-hidden="true" />}
                  {roleLabels[viewer]}
                </Badge>
              )}
            </div>
            <p className="m-0 line-clamp-2 text-sm text-mute">{clan.description ? <Isolate>{clan.description}</Isolate> : 'Chưa có mô tả'}</p>
            <div className="flex flex-wrap items-center gap-x-4 gap-y-2">
              <span className="text-sm text-mute">
                Cấp <span className="font-bold text-amber">{clan.level}</span>
              </span>
              <Meter label="EXP clan" icon="bolt" value={[clan.into, clan.need]} color="var(--color-amber)" className="max-w-64 min-w-40 flex-1" />
            </div>
          </div>
          {clanPermissions.edit(viewer) && (
            <Button variant="ghost" size="sm" onClick={() => setDialog('description')}>
              <Icon name="pencil" size={15} />
              Sửa mô tả
            </Button>
          )}
        </PanelCard>

        <div className="grid gap-4 sm:grid-cols-2">
          <PanelCard className="gap-3 px-5">
            <div className="kicker">Sức chứa</div>
            <div className="flex items-center gap-2">
              <span className="tnum font-display text-2xl font-bold">{`${members.length}/${clan.capacity}`}</span>
              {full && <Badge variant="warn">Đầy</Badge>}
            </div>
            {cost !== null && (
              <div className="flex flex-wrap items-center gap-x-3 gap-y-1.5">
                <Button
                  variant="amber"
                  size="sm"
                  disabled={!clanPermissions.upgrade(viewer) || busy}
                  onClick={() => setConfirm({ kind: 'upgrade' })}
                >
                  {clanPermissions.upgrade(viewer) ? <ChevronUp size={15} aria-hidden="true" /> : <Icon name="lock" size={15} />}
                  Nâng sức chứa
                </Button>
                <span className="text-xs text-mute">
                  {clanPermissions.upgrade(viewer) ? `${clanNumber(cost)} coin từ quỹ` : 'Chủ hoặc phó clan mới nâng được'}
                </span>
              </div>
            )}
          </PanelCard>
          <PanelCard className="gap-3 px-5">
            <div className="kicker">Quỹ clan</div>
            <span className="tnum font-display text-2xl font-bold">{`${clanNumber(clan.fund)} coin`}</span>
            <div>
              <Button size="sm" onClick={() => setDialog('deposit')}>
                <Coins size={15} aria-hidden="true" />
                Nạp
              </Button>
            </div>
          </PanelCard>
        </div>

        <PanelCard className="gap-4 px-5" aria-label="Thành viên">
          {roleOrder.map((role) => {
            const group = members.filter((m) => m.role === role)
            return (
              <section key={role} aria-label={roleLabels[role]} className="flex flex-col gap-2">
                <div className="flex items-center gap-2">
                  <span className="kicker">{roleLabels[role]}</span>
                  <span className="tnum text-xs text-faint">{role === 'vice' ? `${group.length}/${MAX_VICES}` : group.length}</span>
                </div>
                {group.length === 0 ? (
                  <p className="m-0 text-sm text-faint">Chưa có ai</p>
                ) : (
                  group.map((m) => (
                    <MemberRow
                      key={m.steamId}
                      member={m}
                      me={m.steamId === myId}
                      viewer={viewer}
                      vices={vices}
                      busy={busy}
                      onRole={(next) => void run('POST', `${base}/role`, { steamId: m.steamId, role: next }, undefined, false)}
                      onKick={() => setConfirm({ kind: 'kick', member: m })}
                      onCard={() => setCard({ steamId: m.steamId, name: m.name })}
                    />
                  ))
                )}
              </section>
            )
          })}
        </PanelCard>
      </div>

      <div className="flex min-w-0 flex-col gap-4">
        {clanPermissions.invite(viewer) && (
          <PanelCard className="gap-4 px-5" aria-label="Quản lý">
            <div className="font-display font-bold">Quản lý</div>
            <div className="flex flex-col gap-2">
              <span className="text-sm font-semibold">Mời người chơi</span>
              <form
                className="flex gap-2"
                onSubmit={(e) => {
                  e.preventDefault()
                  if (!invite.trim() || busy || full) return
                  void run('POST', `${base}/invite`, { code: invite.trim() }, 'Đã gửi lời mời', false).then((ok) => ok && setInvite(''))
                }}
              >
                <Input value={invite} placeholder="Tên hoặc mã kết bạn" aria-label="Tên hoặc mã kết bạn" onChange={(e) => setInvite(e.target.value)} />
                <Button type="submit" variant="amber" size="icon" aria-label="Mời" disabled={!invite.trim() || busy || full}>
                  <UserPlus size={16} aria-hidden="true" />
                </Button>
              </form>
              {full && <p className="m-0 text-xs text-mute">Clan đã đầy, nâng sức chứa để mời thêm.</p>}
            </div>
            <div className="flex flex-col gap-2 rounded-[12px] bg-black/15 p-3" aria-label="Đơn xin vào">
              <span className="text-sm font-semibold">
                Đơn xin vào <span className="tnum text-faint">{requests.length}</span>
              </span>
              {requests.length === 0 ? (
                <p className="m-0 text-sm text-faint">Chưa có đơn nào</p>
              ) : (
                requests.map((r) => (
                  <div key={r.id} className="flex items-center gap-2">
                    <Avatar name={r.name} size={32} />
                    <div className="flex min-w-0 flex-1 flex-col">
                      <span className="truncate text-sm font-semibold">
                        <Isolate>{r.name}</Isolate>
                      </span>
                      <span className="text-xs text-mute">{`Cấp ${r.level} · ${agoText(r.at, Date.now())}`}</span>
                    </div>
                    <Button
                      variant="amber"
                      size="sm"
                      disabled={busy || full}
                      onClick={() => void run('POST', `/api/clan-requests/${r.id}/approve`, null, undefined, false)}
                    >
                      Duyệt
                    </Button>
                    <Button variant="ghost" size="sm" disabled={busy} onClick={() => void run('POST', `/api/clan-requests/${r.id}/reject`, null, undefined, false)}>
                      Bỏ
                    </Button>
                  </div>
                ))
              )}
            </div>
            {clanPermissions.pickColor(viewer) && (
              <div className="flex flex-col gap-2">
                <span className="text-sm font-semibold">Màu clan</span>
                <div className="flex flex-wrap gap-2">
                  {clanColors.map((hex) => (
                    <button
                      key={hex}
                      type="button"
                      aria-label={`Màu ${hex}`}
                      aria-pressed={hex === String(clan.color).toLowerCase()}
                      disabled={busy}
                      onClick={() => void run('PATCH', base, { color: hex }, undefined, false)}
                      className="size-7 rounded-full border-2 border-transparent transition-transform aria-pressed:border-bone disabled:opacity-55"
                      style={{ background: hex }}
                    />
                  ))}
                </div>
              </div>
            )}
            {clanPermissions.transfer(viewer) && (
              <div className="flex gap-2">
                <Button size="sm" disabled={others.length === 0} onClick={() => setDialog('transfer')}>
                  Chuyển chủ
                </Button>
                <Button size="sm" variant="destructive" onClick={() => setDialog('disband')}>
                  Giải tán
                </Button>
              </div>
            )}
          </PanelCard>
        )}
        <ClanLedger clan={clan} />
        {viewer === 'leader' ? (
          <p className="m-0 text-xs text-mute">Chủ clan cần chuyển chủ cho người khác trước khi rời clan.</p>
        ) : (
          <Button variant="ghost" onClick={() => setConfirm({ kind: 'leave' })}>
            Rời clan
          </Button>
        )}
      </div>

      <ConfirmDialog
        open={confirm?.kind === 'kick'}
        danger
        title="Đuổi thành viên"
        body={
          confirm?.kind === 'kick' ? (
            <>
              <Isolate>{confirm.member.name}</Isolate> sẽ bị đuổi khỏi clan.
            </>
          ) : (
            ''
          )
        }
        confirmLabel="Đuổi"
        onCancel={() => setConfirm(null)}
        onConfirm={() => confirm?.kind === 'kick' && !busy && void run('POST', `${base}/kick`, { steamId: confirm.member.steamId }, 'Đã đuổi')}
      />
      <ConfirmDialog
        open={confirm?.kind === 'leave'}
        danger
        title="Rời clan"
        body="Bạn sẽ không còn trong clan này. Coin đã nạp quỹ không được hoàn lại."
        confirmLabel="Rời clan"
        onCancel={() => setConfirm(null)}
        onConfirm={() => !busy && void run('POST', `${base}/leave`, null, 'Đã rời clan')}
      />
      <ConfirmDialog
        open={confirm?.kind === 'upgrade'}
        title="Nâng sức chứa"
        body={`Sức chứa lên ${clan.capacity + UPGRADE_STEP} người, trừ ${clanNumber(cost ?? 0)} coin từ quỹ.${clan.fund < (cost ?? 0) ? ' Quỹ chưa đủ.' : ''}`}
        confirmLabel="Nâng"
        onCancel={() => setConfirm(null)}
        onConfirm={() => !busy && void run('POST', `${base}/upgrade`, null, 'Đã nâng sức chứa')}
      />

      <DepositDialog
        open={dialog === 'deposit'}
        busy={busy}
        onClose={closeDialog}
        onDeposit={(amount) => void run('POST', `${base}/deposit`, { amount }, 'Đã nạp quỹ')}
      />
      <DescriptionDialog
        open={dialog === 'description'}
        busy={busy}
        current={clan.description ?? ''}
        onClose={closeDialog}
        onSave={(description) => void run('PATCH', base, { description }, 'Đã lưu mô tả')}
      />
      <TransferDialog
        open={dialog === 'transfer'}
        busy={busy}
        members={others}
        onClose={closeDialog}
        onTransfer={(steamId) => void run('POST', `${base}/transfer`, { steamId }, 'Đã chuyển chủ')}
      />
      <DisbandDialog
        open={dialog === 'disband'}
        busy={busy}
        clan={clan}
        onClose={closeDialog}
        onDisband={() => void run('DELETE', base, null, 'Đã giải tán clan')}
      />

      <ClanCardDialog clanId={clan.id} who={card} onClose={() => setCard(null)} />
    </div>
  )
}
