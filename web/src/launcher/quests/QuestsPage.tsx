// The server's daily and weekly quests, the player's progress and rewards, level and coins.

import { useState } from 'react'
import { toast } from 'sonner'
import { useData } from '../../ipc/hooks'
import { Icon } from '../../lib/icons'
import { webAnswer, webApi } from '../../ipc/webApi'
import { useNow } from '../../stores/pause'
import { Badge, EmptyState, LoadError } from '../../ui/bits'
import { Button } from '../../ui/button'
import { cn } from '../../ui/cn'
import { Meter } from '../../ui/meter'
import { Skeleton } from '../../ui/skeleton'
import { questExp, questOrder, resetText, type Quest, type QuestList } from './questText'
import { formatNumber } from '../../lib/number'
import { Isolate } from '../../ui/isolate'


const QUESTS_UNLOADED = 'Không tải được nhiệm vụ'

async function loadQuests(): Promise<QuestList> {
  const answer = await webAnswer('GET /api/economy/quests', QUESTS_UNLOADED)
  if (!answer.ok) throw answer.error || QUESTS_UNLOADED
  return answer.body
}

interface Level {
  level?: number
  into?: number
  need?: number
}

async function loadLevel(): Promise<Level | null> {
  const answer = await webAnswer('GET /api/me/level', QUESTS_UNLOADED)
  return answer.ok ? answer.body : null
}

const periods = [
  { id: 'daily', title: 'Hằng ngày' },
  { id: 'weekly', title: 'Hằng tuần' },
] as const

export function QuestRow({ q, busy, onClaim }: { q: Quest; busy: boolean; onClaim: (q: Quest) => void }) {
  const target = Number(q.target) || 0
  const progress = Number(q.progress) || 0
  const fill = target > 0 ? Math.min(1, Math.max(0, progress / target)) : 0
  const claimable = q.done === true && q.claimed !== true
  const color = q.claimed ? 'var(--color-faint)' : q.done ? 'var(--color-amber)' : 'var(--color-teal)'
  return (
    <li aria-label={q.label} className="grid grid-cols-[minmax(0,1fr)_7rem_8rem] items-center gap-x-5 gap-y-2 px-5 py-4">
      <div className="min-w-0">
        <div className={cn('font-semibold', q.claimed && 'text-mute')}><Isolate>{q.label}</Isolate></div>
        <div className="text-xs text-mute">
          <Isolate>{q.blurb}</Isolate>
          {q.needsMod && ' · Cần mod server'}
        </div>
        <div className="mt-2 flex items-center gap-3">
          <div
            role="meter"
            aria-label={q.label}
            aria-valuemin={0}
            aria-valuemax={target}
            aria-valuenow={progress}
            className="h-1.5 flex-1 overflow-hidden rounded-full bg-line"
          >
            <div
              className="h-full rounded-full transition-[width] duration-500 ease-out"
              style={{ width: `${fill * 100}%`, background: color }}
            />
          </div>
          <span className="tnum w-16 shrink-0 text-right text-xs text-mute">{`${Math.min(progress, target)} / ${target}`}</span>
        </div>
      </div>
      {/* Fixed columns keep every row's bar the same length, whatever its reward. */}
      <div className="tnum flex flex-col items-end text-xs font-semibold">
        <span className="text-amber">{`+${formatNumber(Number(q.reward) || 0)} coin`}</span>
        <span className="text-sage">{`+${formatNumber(questExp(q))} EXP`}</span>
      </div>
      <div className="flex justify-end">
        {claimable ? (
          <Button size="sm" variant="amber" disabled={busy} onClick={() => onClaim(q)}>
            Nhận thưởng
          </Button>
        ) : q.claimed ? (
          <Badge variant="muted">
            <Icon name="check" size={12} />
            Đã nhận
          </Badge>
        ) : (
          <span className="text-xs text-mute">Đang làm</span>
        )}
      </div>
    </li>
  )
}

export function QuestsPage() {
  const quests = useData(loadQuests)
  const level = useData(loadLevel)
  const now = useNow(30000)
  const [claiming, setClaiming] = useState<string | number | null>(null)

  const claim = async (q: Quest) => {
    if (claiming !== null) return
    setClaiming(q.id)
    try {
      const reply = await webApi<{ reward?: number; exp?: number; error?: string }>('POST', '/api/economy/quests', { questId: q.id })
      if (reply.status === 200) {
        const reward = reply.body?.reward ?? (Number(q.reward) || 0)
        const exp = reply.body?.exp ?? questExp(q)
        toast.success(`+${formatNumber(reward)} coin · +${formatNumber(exp)} EXP`)
      } else {
        toast.error(reply.body?.error || 'Không nhận được thưởng')
      }
      quests.reload()
      level.reload()
    } catch (err) {
      toast.error(typeof err === 'string' ? err : 'Không nhận được thưởng')
    } finally {
      setClaiming(null)
    }
  }

  const lv = level.data
  const list = quests.data
  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-5">
      <section aria-label="Cấp và số dư" className="flex items-center gap-5 rounded-[14px] border border-line bg-panel p-5">
        <div className="flex size-16 shrink-0 flex-col items-center justify-center rounded-[14px] bg-panel-2">
          <span className="text-[11px] text-mute">Cấp</span>
          {typeof lv?.level === 'number' ? (
            <span className="tnum font-display text-2xl font-bold">{lv.level}</span>
          ) : (
            <Skeleton className="h-6 w-8" />
          )}
        </div>
        <div className="min-w-0 flex-1">
          {typeof lv?.need === 'number' ? (
            <Meter label="EXP" icon="bolt" value={[lv.into ?? 0, lv.need]} color="var(--color-sage)" />
          ) : (
            <Skeleton className="h-8 w-full" />
          )}
        </div>
        <div className="flex flex-col items-end">
          <span className="text-xs text-mute">Số dư</span>
          {list ? (
            <span className="tnum font-display text-xl font-bold text-amber">{`${formatNumber(Number(list.balance) || 0)} coin`}</span>
          ) : (
            <Skeleton className="h-6 w-24" />
          )}
        </div>
      </section>

      {quests.error !== null && list === null ? (
        <LoadError error={quests.error} onRetry={quests.retry} />
      ) : list === null ? (
        periods.map((p) => (
          <section key={p.id} aria-hidden="true" className="flex flex-col gap-2 rounded-[14px] border border-line bg-panel p-5">
            <Skeleton className="h-5 w-32" />
            {[0, 1, 2].map((i) => (
              <Skeleton key={i} className="h-14 w-full" />
            ))}
          </section>
        ))
      ) : list.quests.length === 0 ? (
        <EmptyState icon="quests" title="Chưa có nhiệm vụ" hint="Quay lại sau khi server đặt nhiệm vụ mới." />
      ) : (
        periods.map((p) => {
          const shown = questOrder(list.quests.filter((q) => q.period === p.id))
          if (shown.length === 0) return null
          const reset = list.resetAt?.[p.id]
          return (
            <section key={p.id} aria-label={p.title} className="overflow-hidden rounded-[14px] border border-line bg-panel">
              <header className="flex items-center border-b border-line px-5 py-3">
                <h3 className="m-0 font-display text-base font-bold">{p.title}</h3>
                {typeof reset === 'number' && <span className="ml-auto text-xs text-mute">{`Làm mới sau ${resetText(reset, now)}`}</span>}
              </header>
              <ul className="m-0 list-none divide-y divide-line p-0">
                {shown.map((q) => (
                  <QuestRow key={String(q.id)} q={q} busy={claiming !== null} onClaim={claim} />
                ))}
              </ul>
            </section>
          )
        })
      )}
    </div>
  )
}
