// What every clan view shares: the role and permission tables, the clan
// colours, the upgrade costs, the number format, the one call every clan
// action goes through and the clan badge.

import { toast } from 'sonner'
import type { CSSProperties } from 'react'
import { webApi, type Method } from '../../ipc/webApi'
import { Isolate } from '../../ui/isolate'

export type ClanRole = 'leader' | 'vice' | 'member'

// The records as the web service's answers bring them, checked where they enter the pages.
export type { Clan, ClanInvite, ClanMember, ClanSummary, JoinRequest } from '../../ipc/api.gen'

export const roleLabels: Record<ClanRole, string> = { leader: 'Chủ clan', vice: 'Phó clan', member: 'Thành viên' }
export const roleOrder: ClanRole[] = ['leader', 'vice', 'member']

const isRole = (role: unknown): role is ClanRole => role === 'leader' || role === 'vice' || role === 'member'

/** The viewer's role: an unknown text is no role at all. */
export const viewerRole = (role: unknown): ClanRole | null => (isRole(role) ? role : null)
/** A listed member's role: an unknown text counts as a plain member. */
export const memberRole = (role: unknown): ClanRole => (isRole(role) ? role : 'member')

export const MAX_VICES = 2

export const clanPermissions = {
  invite: (r: ClanRole | null) => r === 'leader' || r === 'vice',
  edit: (r: ClanRole | null) => r === 'leader' || r === 'vice',
  upgrade: (r: ClanRole | null) => r === 'leader' || r === 'vice',
  setRole: (r: ClanRole | null) => r === 'leader',
  transfer: (r: ClanRole | null) => r === 'leader',
  disband: (r: ClanRole | null) => r === 'leader',
  pickColor: (r: ClanRole | null) => r === 'leader',
  leave: (r: ClanRole | null) => r === 'vice' || r === 'member',
  kick: (r: ClanRole | null, target: ClanRole) => (r === 'leader' && target !== 'leader') || (r === 'vice' && target === 'member'),
}

export const clanColors = ['#b9a2f5', '#f08fb0', '#f4a259', '#e9d26a', '#7cc6fe', '#d17be8', '#ff7a6b', '#ffb4a2', '#f5f0e1', '#9aa7ff']

/** What raising the capacity costs from this capacity; none where there is no upgrade. */
export function upgradeCost(capacity: number): number | null {
  return ({ 5: 15000, 10: 30000, 15: 50000 } as Record<number, number>)[capacity] ?? null
}
export const UPGRADE_STEP = 5

export const FOUNDING_COST = 20000

/**
 * 20000 reads "20 000": whole, a plain space between groups of three. The clan pages keep this
 * form of their own; every other page writes numbers through formatNumber.
 */
export function clanNumber(n: number): string {
  const whole = Math.round(n)
  const digits = String(Math.abs(whole)).replace(/\B(?=(\d{3})+(?!\d))/g, ' ')
  return whole < 0 ? `\u2212${digits}` : digits
}

const HEX_COLOR = /^#[0-9a-f]{6}$/i
const NEUTRAL = '#a7ae96'

/**
 * The colour the web service gave the clan, when it is "#rrggbb"; anything
 * else would go into the styles unchecked, so it draws in a neutral tone.
 */
export function clanColor(color: unknown): string {
  return typeof color === 'string' && HEX_COLOR.test(color) ? color.toLowerCase() : NEUTRAL
}

const errorOf = (body: unknown): string | null => {
  if (typeof body !== 'object' || body === null) return null
  const error = (body as { error?: unknown }).error
  return typeof error === 'string' && error ? error : null
}

/**
 * One clan action through the web service. The reply decides: a refusal shows
 * its `error` (or a fixed text) and yields false; a success shows the given
 * toast and yields true. A call that fails shows the host's text.
 */
export async function clanAction(method: Method, path: string, body: unknown = null, successText?: string): Promise<boolean> {
  try {
    const reply = await webApi(method, path, body)
    const error = errorOf(reply.body)
    if (reply.status >= 400 || error) {
      toast.error(error ?? 'Không thực hiện được')
      return false
    }
    if (successText) toast.success(successText)
    return true
  } catch (err) {
    toast.error(typeof err === 'string' ? err : 'Lỗi kết nối')
    return false
  }
}

export function ClanBadge({ tag, color, size = 56 }: { tag: string; color: unknown; size?: number }) {
  const c = clanColor(color)
  const style: CSSProperties = {
    width: size,
    height: size,
    color: c,
    background: `color-mix(in srgb, ${c} 22%, transparent)`,
  }
  return (
    <span
      aria-hidden="true"
      className="flex shrink-0 items-center justify-center rounded-[14px] font-display text-[13px] font-extrabold"
      style={style}
    >
      <Isolate>{tag}</Isolate>
    </span>
  )
}
