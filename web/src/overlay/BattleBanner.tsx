// A battle's course over the game: summon countdown, phases, start numbers,
// team health with the fight clock, the result and the way back.

import { useEffect, useRef, useState } from 'react'
import type { BattleMessage } from '../ipc/live.gen'
import type { Kept } from '../stores/live'
import { forgetAllBut } from '../lib/forget'

type Battle = Kept<BattleMessage>
import { cn } from '../ui/cn'
import {
  battleResult,
  countdownTick,
  FINAL_PHASES,
  fightClockTone,
  freshMemory,
  mss,
  RESULT_FRESH_MS,
  RESULT_SHOWN_MS,
  returnSeconds,
  serverNow,
  sides,
  START_TEXT,
  summonSeconds,
  teamHealth,
  type BattleResult,
  type CountdownMemory,
  type Team,
} from './battle'
import { PANEL_CHROME } from './chrome'
import { STRIP_TOP, useClearOfBlocks, useLaneCard, type LaneCard, type Spot } from './lane'
import { Isolate } from '../ui/isolate'

export const BATTLE_CLOCK_MS = 150

const toneText = { sage: 'text-sage', amber: 'text-amber', danger: 'text-danger-hi', bone: 'text-bone' }

interface BigText {
  text: string
  key: number
}

function useBattleClock(on: boolean): number {
  const [now, setNow] = useState(() => Date.now())
  useEffect(() => {
    if (!on) return
    setNow(Date.now())
    const timer = setInterval(() => setNow(Date.now()), BATTLE_CLOCK_MS)
    return () => clearInterval(timer)
  }, [on])
  return now
}

function BigNumber({ big, hud, onEnd }: { big: BigText; hud: boolean; onEnd: () => void }) {
  const start = big.text === START_TEXT
  if (!start && !hud) return null
  const single = [...big.text].length === 1
  return (
    <div
      key={big.key}
      aria-live="polite"
      className={cn(
        'absolute top-[34%] left-1/2 font-display font-bold whitespace-nowrap',
        start ? 'text-[104px] tracking-[0.06em] text-amber' : single ? 'tnum text-[160px] text-bone' : 'text-[76px] text-bone',
      )}
      style={{
        textShadow: '0 2px 14px rgb(0 0 0 / 0.6)',
        animation: `${start ? 'o-big-start' : 'o-big'} ${start ? 2600 : 1800}ms linear forwards`,
      }}
      onAnimationEnd={onEnd}
    >
      {big.text}
    </div>
  )
}

function TeamColumn({ team, own }: { team: Team; own: boolean }) {
  const health = teamHealth(team)
  const good = own && health >= 25
  return (
    <div className={cn('flex min-w-0 flex-1 flex-col gap-1', !own && 'items-end text-right')}>
      <div className="flex items-baseline gap-2">
        <span className={cn('tnum text-[26px] font-bold', good ? 'text-sage' : 'text-danger-hi')}>{health}%</span>
        <span className="text-[10px] font-semibold tracking-[0.14em] text-mute uppercase">{own ? 'Đội bạn' : 'Đối thủ'}</span>
      </div>
      <div className={cn('flex h-2 w-full overflow-hidden rounded-full bg-line', !own && 'justify-end')}>
        <div
          className={cn('h-full rounded-full', good ? 'bg-sage' : 'bg-danger')}
          style={{ width: `${health}%`, transition: 'width 400ms ease-out' }}
        />
      </div>
      <ul className="m-0 flex list-none flex-col gap-0.5 p-0">
        {team.players.map((p, i) => (
          <li key={i} className={cn('flex items-center gap-1.5 text-[11px]', !own && 'flex-row-reverse')}>
            <span
              className={cn('size-1.5 shrink-0 rounded-full', !p.alive ? 'bg-mute' : own ? 'bg-sage' : 'bg-danger')}
            />
            <span className={cn('truncate', !p.alive && 'text-mute line-through opacity-50')}>
              <Isolate>{p.name}</Isolate>
            </span>
          </li>
        ))}
      </ul>
    </div>
  )
}

function TopStrip({ battle, now, top, onCard }: { battle: Battle; now: number; top: number; onCard?: (card: LaneCard | null) => void }) {
  // Centred at its top until measured; then clear of the HUD, minimap and stats blocks.
  const [spot, setSpot] = useState<Spot | null>(null)
  const ref = useLaneCard(spot?.y ?? top, onCard, spot?.x)
  useClearOfBlocks(ref, top, setSpot)
  const card = stripCard(battle, now)
  if (!card) return null
  return (
    <div
      ref={ref}
      data-battle-strip=""
      className={cn('absolute', !spot && 'left-1/2 -translate-x-1/2')}
      style={{ top: spot?.y ?? top, left: spot?.x, transition: 'top 200ms, left 200ms' }}
    >
      {card}
    </div>
  )
}

function stripCard(battle: Battle, now: number) {
  const server = serverNow(battle, now)
  const toFight = typeof battle.fightAt === 'number' ? battle.fightAt - server : 0
  const card = cn(PANEL_CHROME, 'px-5 py-2 text-center whitespace-nowrap')
  switch (battle.phase) {
    case 'preparing':
      return <div className={cn(card, 'text-[13px] font-semibold')}>Đang chuẩn bị trận</div>
    case 'mutation':
      return (
        <div className={card}>
          <div className="text-[18px] font-bold text-amber">Chọn mutation</div>
          <div className="text-[13px] text-mute">Trận bắt đầu sau {mss(toFight)}</div>
        </div>
      )
    case 'countdown':
      return (
        <div className={card}>
          <div className="text-[10px] tracking-[0.14em] text-mute uppercase">Bắt đầu sau</div>
          <div className="tnum text-[24px] font-bold text-amber">{mss(toFight)}</div>
        </div>
      )
    case 'fight': {
      const { own, other } = sides(battle)
      const left = typeof battle.endAt === 'number' ? battle.endAt - server : 0
      return (
        <div className={cn(PANEL_CHROME, 'flex w-[560px] gap-5 px-5 py-3')}>
          <TeamColumn team={own} own />
          <div className={cn('tnum self-start text-[30px] font-bold', toneText[fightClockTone(left)])} aria-label="Thời gian trận">
            {mss(left)}
          </div>
          <TeamColumn team={other} own={false} />
        </div>
      )
    }
    default:
      return null
  }
}

function ReturnBlock({ seconds, line }: { seconds: number; line: boolean }) {
  return (
    <div className={cn('flex flex-col items-center', line && 'mt-3 border-t border-line pt-3')}>
      {seconds > 0 ? (
        <>
          <div className="text-[15px] font-semibold">Về vị trí cũ sau</div>
          <div key={seconds} className="tnum text-[72px] leading-none font-bold text-amber" style={{ animation: 'o-tick 300ms ease-out' }}>
            {seconds}
          </div>
        </>
      ) : (
        <div className="text-[15px] font-semibold">Đang đưa về vị trí cũ</div>
      )}
    </div>
  )
}

export interface BattleBannerProps {
  battle: Battle | null
  /** Show the top strip and the countdown numbers. */
  hud: boolean
  /** The top strip's distance from the window's top. */
  stripTop?: number
  /** Receives the top strip's drawn size, so the kill feed can keep clear of it. */
  onStrip?: (card: LaneCard | null) => void
}

export function BattleBanner({ battle, hud, stripTop = STRIP_TOP, onStrip }: BattleBannerProps) {
  const now = useBattleClock(battle !== null)
  const memories = useRef(new Map<string, CountdownMemory>())
  const resultsShown = useRef(new Set<string>())
  const [big, setBig] = useState<BigText | null>(null)
  const [result, setResult] = useState<{ result: BattleResult; until: number; battle: Battle } | null>(null)

  const id = battle ? String(battle.id) : ''
  const phase = battle && typeof battle.phase === 'string' ? battle.phase : ''

  // Only the battle in the live state can count down or end: what was kept for earlier ones goes.
  useEffect(() => {
    if (!id) return
    forgetAllBut(memories.current, [id])
    forgetAllBut(resultsShown.current, [id])
  }, [id])

  // The start numbers: each step once per battle, only when just crossed.
  useEffect(() => {
    if (!battle || (phase !== 'countdown' && phase !== 'fight') || typeof battle.fightAt !== 'number') return
    let memory = memories.current.get(id)
    if (!memory) memories.current.set(id, (memory = freshMemory()))
    const text = countdownTick(memory, phase, battle.fightAt - serverNow(battle, now))
    if (text) setBig({ text, key: now })
  }, [battle, id, phase, now])

  // The result: once per battle, only when it arrived moments ago.
  useEffect(() => {
    if (!battle || !FINAL_PHASES.has(phase) || resultsShown.current.has(id)) return
    if (Date.now() - battle.at > RESULT_FRESH_MS) return
    resultsShown.current.add(id)
    setResult({ result: battleResult(battle), until: Date.now() + RESULT_SHOWN_MS, battle })
  }, [battle, id, phase])

  useEffect(() => {
    if (!result) return
    const timer = setTimeout(() => setResult(null), Math.max(0, result.until - Date.now()))
    return () => clearTimeout(timer)
  }, [result])

  const back = battle ? returnSeconds(battle, now) : null
  const shownResult = result && result.until > now ? result : null
  const resultSides = shownResult ? sides(battle && String(battle.id) === String(shownResult.battle.id) ? battle : shownResult.battle) : null

  return (
    <div className="pointer-events-none absolute inset-0 select-none" aria-label="Battle">
      {battle && phase === 'summon' && (
        <div className={cn(PANEL_CHROME, 'absolute top-[26%] left-1/2 min-w-[420px] -translate-x-1/2 border-2 border-amber px-10 pt-4 pb-5 text-center')}>
          <div className="text-[12px] font-bold tracking-[0.16em] text-amber uppercase">Battle</div>
          {summonSeconds(battle, now) > 0 ? (
            <>
              <div className="text-[26px]">Vào đấu trường Battle sau</div>
              <div
                key={summonSeconds(battle, now)}
                className="tnum text-[120px] leading-none font-bold text-amber"
                style={{ animation: 'o-tick 300ms ease-out' }}
              >
                {summonSeconds(battle, now)}
              </div>
            </>
          ) : (
            <div className="text-[26px]">Đang đưa vào đấu trường</div>
          )}
          <div className="mt-1 text-[13px] text-mute">Dino và vị trí hiện tại được giữ, hết trận trả lại như cũ</div>
        </div>
      )}
      {battle && hud && <TopStrip battle={battle} now={now} top={stripTop} onCard={onStrip} />}
      {big && <BigNumber big={big} hud={hud} onEnd={() => setBig((b) => (b === big ? null : b))} />}
      {shownResult && resultSides ? (
        <div className={cn(PANEL_CHROME, 'absolute top-[28%] left-1/2 min-w-[380px] -translate-x-1/2 px-10 py-5 text-center')} role="status">
          <div className={cn('font-display text-[56px] leading-tight font-bold', toneText[shownResult.result.tone])}>
            {shownResult.result.title}
          </div>
          {shownResult.result.reason && <div className="text-[14px]">{shownResult.result.reason}</div>}
          {shownResult.result.health && (
            <div className="mt-1 text-[13px] text-mute">
              Đội bạn <span className="text-sage">{teamHealth(resultSides.own)}%</span> · Đối thủ{' '}
              <span className="text-danger-hi">{teamHealth(resultSides.other)}%</span>
            </div>
          )}
          {back !== null && <ReturnBlock seconds={back} line />}
        </div>
      ) : (
        back !== null && (
          <div className={cn(PANEL_CHROME, 'absolute top-[28%] left-1/2 min-w-[380px] -translate-x-1/2 px-10 py-5 text-center')}>
            <ReturnBlock seconds={back} line={false} />
          </div>
        )
      )}
    </div>
  )
}
