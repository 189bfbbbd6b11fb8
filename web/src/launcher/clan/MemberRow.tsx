// One member in the clan's list: who, online or not, level, dino, and the
// leader's and vices' buttons; with what the live feed knows of them now.

import { ChevronUp, UserMinus } from 'lucide-react'
import type { ClanmateMessage } from '../../ipc/live.gen'
import { Icon } from '../../lib/icons'
import type { LiveState } from '../../stores/live'
import { Badge } from '../../ui/bits'
import { Button } from '../../ui/button'
import { cn } from '../../ui/cn'
import { clanPermissions, MAX_VICES, memberRole, type ClanMember, type ClanRole } from './clanShared'
import { Avatar } from './people'
import { Isolate } from '../../ui/isolate'

export interface ShownMember extends ClanMember {
  role: ClanRole
  dino: { class: string; growth: number | null } | null
  dinoHidden: boolean
}

type LiveMember = Pick<ClanmateMessage, 'online' | 'dino' | 'hidden'>

// What the list shows of each clanmate in game; where they stand moves nothing here.
export const shownOfClanmates = ({ clanmates }: LiveState): Record<string, LiveMember> => {
  const out: Record<string, LiveMember> = {}
  for (const [id, m] of Object.entries(clanmates)) out[id] = { online: m.online, dino: m.dino, hidden: m.hidden }
  return out
}

/** A listed member with what the live feed knows of them now. */
export function withLive(member: ClanMember, live: LiveMember | undefined): ShownMember {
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
          <span className="truncate">
            <Isolate>{member.name}</Isolate>
          </span>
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
