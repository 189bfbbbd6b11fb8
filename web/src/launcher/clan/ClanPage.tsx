// The clan page: the player's clan with its members, management, fund and
// history, or, for a player without a clan, the search and creation view.

import { ChevronUp, Coins, Crown, UserMinus, UserPlus } from 'lucide-react'
import { useEffect, useMemo, useState, type ReactNode } from 'react'
import { useData } from '../../ipc/hooks'
import { useAuth } from '../../stores/auth'
import { Icon } from '../../lib/icons'
import { checkHttp, webApi, type Method } from '../../ipc/webApi'
import type { ClanmateMessage } from '../../ipc/live.gen'
import type { LiveState } from '../../stores/live'
import { useLiveSelect } from '../../stores/liveStore'
import { Badge, LoadError, PanelCard } from '../../ui/bits'
import { Button } from '../../ui/button'
import { cn } from '../../ui/cn'
import { ConfirmDialog, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../ui/dialog'
import { Input, TextArea } from '../../ui/input'
import { Meter } from '../../ui/meter'
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '../../ui/select'
import { Skeleton } from '../../ui/skeleton'
import {
  ClanBadge,
  clanAction,
  clanColor,
  clanColors,
  clanNumber,
  clanPermissions,
  MAX_VICES,
  memberRole,
  roleLabels,
  roleOrder,
  UPGRADE_STEP,
  upgradeCost,
  viewerRole,
  type Clan,
  type ClanInvite,
  type ClanMember,
  type ClanRole,
  type JoinRequest,
} from './clanShared'
import { NoClanView } from './NoClanView'
import { agoText, Avatar, ClanCardDialog } from './people'

export const CLAN_POLL_MS = 30000

export interface OwnClan {
  clan: Clan | null
  role: string | null
  invites: ClanInvite[]
  requests: JoinRequest[]
}

/** Why the own clan could not be read, for a reply that says no more itself. */
function clanStatusText(status: number): string {
  if (status === 401) return 'Chưa đăng nhập.'
  if (status === 403) return 'Không có quyền xem clan.'
  if (status === 404) return 'Không tìm thấy clan.'
  return `Máy chủ trả lời lỗi (${status}).`
}

export async function loadOwnClan(): Promise<OwnClan> {
  const reply = checkHttp(await webApi<Partial<OwnClan> & { error?: string }>('GET', '/api/me/clan'))
  if (reply.status !== 200) throw reply.body?.error || clanStatusText(reply.status)
  const body = reply.body ?? {}
  return {
    clan: body.clan ?? null,
    role: typeof body.role === 'string' ? body.role : null,
    invites: body.invites ?? [],
    requests: body.requests ?? [],
  }
}

export function ClanPage() {
  const auth = useAuth()
  const signedIn = auth?.loggedIn === true
  const { data, error, reload, retry } = useData(loadOwnClan, signedIn, CLAN_POLL_MS)

  let body
  if (error && !data) body = <LoadError error={error} onRetry={retry} />
  else if (!data) body = <ClanPlaceholder />
  else if (data.clan)
    body = (
      <ClanView clan={data.clan} viewerRole={data.role} requests={data.requests} myId={auth?.user?.steamId ?? ''} onDone={reload} />
    )
  else body = <NoClanView invites={data.invites} onDone={reload} />
  return (
    <section aria-label="Clan" className="flex flex-col gap-4">
      {body}
    </section>
  )
}

function ClanPlaceholder() {
  return (
    <div className="grid gap-4 xl:grid-cols-[1fr_340px]">
      <Skeleton className="h-40" />
      <Skeleton className="h-40" />
      <Skeleton className="h-64" />
    </div>
  )
}

interface ShownMember extends ClanMember {
  role: ClanRole
  dino: { class: string; growth: number | null } | null
  dinoHidden: boolean
}

type LiveMember = Pick<ClanmateMessage, 'online' | 'dino' | 'hidden'>

// What the list shows of each clanmate in game; where they stand moves nothing here.
const shownOfClanmates = ({ clanmates }: LiveState): Record<string, LiveMember> => {
  const out: Record<string, LiveMember> = {}
  for (const [id, m] of Object.entries(clanmates)) out[id] = { online: m.online, dino: m.dino, hidden: m.hidden }
  return out
}

/** A listed member with what the live feed knows of them now. */
function withLive(member: ClanMember, live: LiveMember | undefined): ShownMember {
  let dino: ShownMember['dino'] = null
  if (live) {
    const d = live.dino
    if (d && typeof d.class === 'string') dino = { class: d.class, growth: typeof d.growth === 'number' ? d.growth : null }
  } else if (member.class) {
    dino = { class: member.class, growth: typeof member.growth === 'number' ? member.growth : null }
  }
  const hidden = live?.hidden as { dino?: unknown } | null | undefined
  return {
    ...member,
    role: memberRole(member.role),
    online: live ? live.online === true : member.online === true,
    dino,
    dinoHidden: member.hidden === true || hidden?.dino === true,
  }
}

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
  const [amount, setAmount] = useState('')
  const [description, setDescription] = useState('')
  const [transferTo, setTransferTo] = useState('')
  const [disbandName, setDisbandName] = useState('')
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

  const openDialog = (which: OpenDialog) => {
    if (which === 'deposit') setAmount('')
    if (which === 'description') setDescription(clan.description ?? '')
    if (which === 'transfer') setTransferTo('')
    if (which === 'disband') setDisbandName('')
    setDialog(which)
  }

  const amountValue = Number(amount || '0')
  const others = members.filter((m) => m.role !== 'leader')

  return (
    <div className="grid gap-4 xl:grid-cols-[minmax(0,1fr)_340px]">
      <div className="flex min-w-0 flex-col gap-4">
        <PanelCard className="flex-row items-start gap-4 px-5">
          <ClanBadge tag={clan.tag} color={clan.color} />
          <div className="flex min-w-0 flex-1 flex-col gap-2">
            <div className="flex flex-wrap items-center gap-2">
              <h2 className="m-0 font-display text-xl font-bold">{clan.name}</h2>
              <span className="font-display font-bold" style={{ color }}>{`[${clan.tag}]`}</span>
              {viewer && (
                <Badge variant="warn">
                  {viewer === 'leader' && <Crown size={13} aria-hidden="true" />}
                  {roleLabels[viewer]}
                </Badge>
              )}
            </div>
            <p className="m-0 line-clamp-2 text-sm text-mute">{clan.description || 'Chưa có mô tả'}</p>
            <div className="flex flex-wrap items-center gap-x-4 gap-y-2">
              <span className="text-sm text-mute">
                Cấp <span className="font-bold text-amber">{clan.level}</span>
              </span>
              <Meter label="EXP clan" icon="bolt" value={[clan.into, clan.need]} color="var(--color-amber)" className="max-w-64 min-w-40 flex-1" />
            </div>
          </div>
          {clanPermissions.edit(viewer) && (
            <Button variant="ghost" size="sm" onClick={() => openDialog('description')}>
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
              <Button size="sm" onClick={() => openDialog('deposit')}>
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
                      <span className="truncate text-sm font-semibold">{r.name}</span>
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
                <Button size="sm" disabled={others.length === 0} onClick={() => openDialog('transfer')}>
                  Chuyển chủ
                </Button>
                <Button size="sm" variant="destructive" onClick={() => openDialog('disband')}>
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
        body={confirm?.kind === 'kick' ? `${confirm.member.name} sẽ bị đuổi khỏi clan.` : ''}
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

      <FormDialog
        open={dialog === 'deposit'}
        title="Nạp quỹ clan"
        description="Coin lấy từ ví của bạn và không rút lại được."
        onClose={() => setDialog(null)}
        submit={amountValue > 0 ? `Nạp ${clanNumber(amountValue)}` : 'Nạp'}
        disabled={!(amountValue > 0) || busy}
        onSubmit={() => void run('POST', `${base}/deposit`, { amount: amountValue }, 'Đã nạp quỹ')}
      >
        <Input
          autoFocus
          inputMode="numeric"
          aria-label="Số coin"
          placeholder="Số coin"
          value={amount}
          onChange={(e) => setAmount(e.target.value.replace(/\D/g, '').slice(0, 9))}
        />
      </FormDialog>
      <FormDialog
        open={dialog === 'description'}
        title="Sửa mô tả"
        onClose={() => setDialog(null)}
        submit="Lưu"
        disabled={busy}
        onSubmit={() => void run('PATCH', base, { description: description.trim() }, 'Đã lưu mô tả')}
      >
        <TextArea
          autoFocus
          maxLength={200}
          aria-label="Mô tả"
          placeholder="Mô tả ngắn về clan"
          value={description}
          onChange={(e) => setDescription(e.target.value)}
        />
      </FormDialog>
      <FormDialog
        open={dialog === 'transfer'}
        title="Chuyển chủ clan"
        description="Bạn trở thành thành viên thường. Người nhận có toàn quyền với clan."
        onClose={() => setDialog(null)}
        submit="Chuyển chủ"
        danger
        disabled={!transferTo || busy}
        onSubmit={() => void run('POST', `${base}/transfer`, { steamId: transferTo }, 'Đã chuyển chủ')}
      >
        <Select value={transferTo} onValueChange={setTransferTo}>
          <SelectTrigger aria-label="Chọn thành viên">
            <SelectValue placeholder="Chọn thành viên" />
          </SelectTrigger>
          <SelectContent>
            {others.map((m) => (
              <SelectItem key={m.steamId} value={m.steamId}>
                {m.name}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </FormDialog>
      <FormDialog
        open={dialog === 'disband'}
        title="Giải tán clan"
        description={`Toàn bộ thành viên bị gỡ khỏi clan, quỹ ${clanNumber(clan.fund)} coin mất hẳn và không hoàn lại. Gõ đúng tên clan để xác nhận.`}
        onClose={() => setDialog(null)}
        submit="Giải tán"
        danger
        disabled={disbandName.trim() !== clan.name || busy}
        onSubmit={() => void run('DELETE', base, null, 'Đã giải tán clan')}
      >
        <Input autoFocus aria-label="Tên clan" placeholder={clan.name} value={disbandName} onChange={(e) => setDisbandName(e.target.value)} />
      </FormDialog>

      <ClanCardDialog clanId={clan.id} who={card} onClose={() => setCard(null)} />
    </div>
  )
}

function FormDialog({
  open,
  title,
  description,
  onClose,
  submit,
  danger,
  disabled,
  onSubmit,
  children,
}: {
  open: boolean
  title: string
  description?: string
  onClose: () => void
  submit: string
  danger?: boolean
  disabled: boolean
  onSubmit: () => void
  children: ReactNode
}) {
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent {...(description ? {} : { 'aria-describedby': undefined })}>
        <form
          className="grid gap-4"
          onSubmit={(e) => {
            e.preventDefault()
            if (!disabled) onSubmit()
          }}
        >
          <DialogHeader>
            <DialogTitle>{title}</DialogTitle>
            {description && <DialogDescription>{description}</DialogDescription>}
          </DialogHeader>
          {children}
          <DialogFooter>
            <Button size="sm" onClick={onClose}>
              Huỷ
            </Button>
            <Button type="submit" size="sm" variant={danger ? 'destructive' : 'amber'} disabled={disabled}>
              {submit}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  )
}

export interface MemberRowProps {
  member: ShownMember
  me: boolean
  viewer: ClanRole | null
  vices: number
  busy: boolean
  onRole: (role: ClanRole) => void
  onKick: () => void
  onCard: () => void
}

export function MemberRow({ member, me, viewer, vices, busy, onRole, onKick, onCard }: MemberRowProps) {
  const canRole = clanPermissions.setRole(viewer) && member.role !== 'leader'
  const canKick = clanPermissions.kick(viewer, member.role)
  const promote = member.role === 'member'
  // Closer columns on a narrow window leave the name its room beside the fixed columns.
  return (
    <div className="flex items-center gap-2 rounded-[12px] px-2 py-1.5 hover:bg-panel-2/60 lg:gap-3" data-member={member.steamId}>
      <span className="relative">
        <Avatar name={member.name} size={36} />
        <span
          aria-hidden="true"
          className={cn('absolute right-0 bottom-0 size-2.5 rounded-full ring-2 ring-panel', member.online ? 'bg-sage' : 'bg-faint')}
        />
      </span>
      <div className="flex min-w-0 flex-1 flex-col items-start">
        <Button variant="ghost" size="sm" title="Xem thẻ hồ sơ" className="h-auto max-w-full min-w-0 shrink px-1 py-0 text-bone" onClick={onCard}>
          <span className="truncate">{member.name}</span>
        </Button>
        {/* The player's own badge sits on the status line: on a narrow window the name keeps the whole first line. */}
        <div className="flex items-center gap-2 px-1">
          <span className={cn('text-xs', member.online ? 'text-sage' : 'text-faint')}>{member.online ? 'Online' : 'Offline'}</span>
          {me && <Badge variant="warn">Bạn</Badge>}
        </div>
      </div>
      {/* Fixed columns keep the badges, dinos and buttons of every row under each other. */}
      <span className="flex w-16 shrink-0 justify-center">
        <Badge>{`Cấp ${member.level}`}</Badge>
      </span>
      <span className="hidden w-36 shrink-0 truncate text-sm text-mute sm:block">
        {member.dinoHidden ? (
          <span className="inline-flex items-center gap-1">
            <Icon name="eyeOff" size={14} />
            Đã ẩn
          </span>
        ) : member.dino ? (
          `${member.dino.class}${member.dino.growth !== null ? ` ${Math.round(member.dino.growth * 100)}%` : ''}`
        ) : (
          '—'
        )}
      </span>
      {(viewer === 'leader' || viewer === 'vice') && (
        <div className="flex w-[7.5rem] shrink-0 items-center justify-end gap-1">
          {canRole && (
            <Button size="sm" disabled={busy || (promote && vices >= MAX_VICES)} onClick={() => onRole(promote ? 'vice' : 'member')}>
              <ChevronUp size={14} aria-hidden="true" />
              {promote ? 'Lên phó' : 'Hạ'}
            </Button>
          )}
          {canKick && (
            <Button size="icon" variant="destructive" className="size-9" aria-label={`Đuổi ${member.name}`} disabled={busy} onClick={onKick}>
              <UserMinus size={15} aria-hidden="true" />
            </Button>
          )}
        </div>
      )}
    </div>
  )
}

interface LedgerRow {
  kind: string
  name: string
  at: number
  amount: number
}

export function ClanLedger({ clan }: { clan: Clan }) {
  const [page, setPage] = useState(1)
  const [state, setState] = useState<{ rows: LedgerRow[]; pages: number } | 'error' | null>(null)

  useEffect(() => {
    let current = true
    webApi<{ rows?: LedgerRow[]; pages?: number }>('GET', `/api/clans/${clan.id}/ledger?page=${page}`)
      .then((reply) => {
        if (!current) return
        if (reply.status !== 200) setState('error')
        else setState({ rows: reply.body?.rows ?? [], pages: reply.body?.pages ?? 1 })
      })
      .catch(() => current && setState('error'))
    return () => {
      current = false
    }
  }, [clan.id, clan.fund, page])

  const now = Date.now()
  const pages = state && state !== 'error' ? state.pages : 1
  return (
    <PanelCard className="gap-0 py-0" aria-label="Lịch sử quỹ">
      <div className="px-5 pt-4 pb-2 font-display font-bold">Lịch sử quỹ</div>
      <div className="flex flex-col divide-y divide-line px-5 pb-3">
        {state === null ? (
          <p className="m-0 py-2 text-sm text-faint">Đang tải…</p>
        ) : state === 'error' ? (
          <p className="m-0 py-2 text-sm text-danger-hi">Không tải được lịch sử.</p>
        ) : state.rows.length === 0 ? (
          <p className="m-0 py-2 text-sm text-faint">Chưa có giao dịch</p>
        ) : (
          state.rows.map((row, i) => (
            <div key={`${row.at}-${i}`} className="flex items-center gap-3 py-2">
              <div className="flex min-w-0 flex-1 flex-col">
                <span className="truncate text-sm font-semibold">
                  {row.kind === 'deposit' ? row.name : row.kind === 'upgrade' ? 'Nâng sức chứa' : 'Lập clan'}
                </span>
                <span className="text-xs text-faint">
                  {row.kind === 'deposit' ? '' : `${row.name} · `}
                  {agoText(row.at, now)}
                </span>
              </div>
              <span
                className={cn(
                  'tnum text-sm font-semibold',
                  row.amount > 0 ? 'text-sage' : row.amount < 0 ? 'text-danger-hi' : 'text-mute',
                )}
              >
                {`${row.amount > 0 ? '+' : row.amount < 0 ? '\u2212' : ''}${clanNumber(Math.abs(row.amount))}`}
              </span>
            </div>
          ))
        )}
      </div>
      {pages > 1 && (
        <div className="flex items-center justify-between border-t border-line px-5 py-2">
          <Button size="sm" variant="ghost" disabled={page <= 1} onClick={() => setPage((p) => p - 1)}>
            Trước
          </Button>
          <span className="tnum text-xs text-mute">{`${page}/${pages}`}</span>
          <Button size="sm" variant="ghost" disabled={page >= pages} onClick={() => setPage((p) => p + 1)}>
            Sau
          </Button>
        </div>
      )}
    </PanelCard>
  )
}
