// The menu's kill list: the live kills merged with the server's recent ones.

import { commands } from '../../ipc/commands'
import { useData } from '../../ipc/hooks'
import type { KillRecord } from '../../ipc/types'
import { causeInfo, killerText, pad2 } from '../../lib/format'
import { Icon } from '../../lib/icons'
import type { KillMessage } from '../../ipc/live.gen'
import { useLivePart } from '../../stores/liveStore'
import { useNow } from '../../stores/pause'
import { LoadError } from '../../ui/bits'
import { cn } from '../../ui/cn'
import { Skeleton } from '../../ui/skeleton'
import { victimText } from '../killFeed'
import { Isolate } from '../../ui/isolate'

export const KILL_LIST_POLL_MS = 30000

type Row = Pick<KillRecord, 'id' | 't' | 'cause' | 'killer' | 'victim' | 'battle'>

/** One entry per id, the live one first, newest first, at most `n`. */
export function mergeKills(live: readonly KillMessage[], loaded: readonly KillRecord[] | null, n: number): Row[] {
  const seen = new Set<string>()
  const out: Row[] = []
  for (const k of [...live, ...(loaded ?? [])]) {
    if (typeof k?.id !== 'string' || seen.has(k.id)) continue
    seen.add(k.id)
    out.push(k)
  }
  return out.sort((a, b) => (typeof b.t === 'number' ? b.t : 0) - (typeof a.t === 'number' ? a.t : 0)).slice(0, n)
}

function fullTime(t: number): string {
  const d = new Date(t)
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())} ${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}`
}

function shortTime(t: number, now: number): string {
  if (now - t >= 86400000) return '—'
  const d = new Date(t)
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())}`
}

const classOf = (a: unknown) => {
  const c = (a as { class?: unknown } | null)?.class
  return typeof c === 'string' && c ? c : null
}

function CausePill({ cause }: { cause: string }) {
  const info = causeInfo(cause)
  return (
    <span className="pill max-w-full border-amber/40 bg-amber/12 text-amber">
      <Icon name={info.icon} size={12} />
      <span className="truncate">{info.label}</span>
    </span>
  )
}

function Battle() {
  return <span className="pill ml-1 border-amber/40 bg-amber/12 px-1.5 py-0 text-[10px] text-amber">trong đấu trường</span>
}

export function KillList({ visible, detail, mini }: { visible: boolean; detail: boolean; mini: boolean }) {
  const n = detail ? 100 : 30
  const kills = useLivePart('kills', visible)
  const { data, error, retry } = useData(() => commands.recentKills(n), visible, KILL_LIST_POLL_MS)
  const now = useNow(30000)
  const rows = mergeKills(kills, data, mini ? 6 : n)

  if (rows.length === 0) {
    if (error) return <LoadError error={error} onRetry={retry} />
    if (data === null) {
      return (
        <div className="flex flex-col gap-2">
          {[0, 1, 2, 3].map((i) => (
            <Skeleton key={i} className="h-8" />
          ))}
        </div>
      )
    }
    return <p className="m-0 py-6 text-center text-[13px] text-mute">Chưa có kill nào.</p>
  }

  if (detail) {
    return (
      <table className="w-full text-left text-[13px]">
        <thead className="text-[11px] tracking-[0.12em] text-faint uppercase">
          <tr>
            <th className="py-1 font-semibold">Thời gian</th>
            <th className="py-1 font-semibold">Hạ gục</th>
            <th className="py-1 font-semibold">Nguyên nhân</th>
            <th className="py-1 font-semibold">Nạn nhân</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((k) => {
            const named = k.killer && k.killer.kind === 'player' && k.killer.name
            return (
              <tr key={k.id} className="border-t border-line">
                <td className="tnum py-1.5 text-mute">{fullTime(k.t)}</td>
                <td className="py-1.5">
                  <Isolate>{killerText(k)}</Isolate>
                  {named && classOf(k.killer) && <span className="text-mute"> · {classOf(k.killer)}</span>}
                </td>
                <td className="py-1.5">
                  <CausePill cause={k.cause} />
                </td>
                <td className="py-1.5">
                  <Isolate>{victimText(k.victim)}</Isolate>
                  {classOf(k.victim) && <span className="text-mute"> · {classOf(k.victim)}</span>}
                  {k.battle && <Battle />}
                </td>
              </tr>
            )
          })}
        </tbody>
      </table>
    )
  }

  return (
    <ul className="m-0 flex list-none flex-col gap-1.5 p-0">
      {rows.map((k) => (
        <li key={k.id} className={cn('grid items-center gap-2.5 text-[13px]')} style={{ gridTemplateColumns: '44px 1fr 140px 1fr' }}>
          <span className="tnum text-mute" title={fullTime(k.t)}>
            {shortTime(k.t, now)}
          </span>
          <span className="truncate"><Isolate>{killerText(k)}</Isolate></span>
          <CausePill cause={k.cause} />
          <span className="truncate">
            <Isolate>{victimText(k.victim)}</Isolate>
            {k.battle && <Battle />}
          </span>
        </li>
      ))}
    </ul>
  )
}
