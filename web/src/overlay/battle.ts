// The battle banner's rules: the server clock, team health, the start
// countdown's steps and the result.

import type { BattleMessage } from '../ipc/live.gen'
import type { Kept } from '../stores/live'

type Battle = Kept<BattleMessage>

export interface BattlePlayer {
  name: string
  class: string
  alive: boolean
  hpPct: number
}

export interface Team {
  players: BattlePlayer[]
}

export const FINAL_PHASES = new Set(['ending', 'done', 'cancelled', 'error'])
export const RESULT_FRESH_MS = 3000
export const RESULT_SHOWN_MS = 8000
export const STEPS = [1, 2, 3, 4, 5, 15, 30, 60, 300]
export const START_TEXT = 'BẮT ĐẦU'

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null)

export function serverNow(battle: { at: number; t?: unknown }, now: number): number {
  return now - (battle.at - (num(battle.t) ?? battle.at))
}

function readTeam(value: unknown): Team {
  const players = (value as { players?: unknown } | null)?.players
  if (!Array.isArray(players)) return { players: [] }
  return {
    players: players
      .filter((p): p is Record<string, unknown> => typeof p === 'object' && p !== null)
      .map((p) => ({
        name: typeof p.name === 'string' ? p.name : '?',
        class: typeof p.class === 'string' ? p.class : '',
        alive: p.alive === true,
        hpPct: num(p.hpPct) ?? 0,
      })),
  }
}

/**
 * The player's team and the opponent. The player's own team is the one at
 * `myTeam` when the battle has it, else team 0; the opponent is the other one
 * of teams 0 and 1. A team the record lacks counts as empty.
 */
export function sides(battle: Battle): { own: Team; other: Team; ownIndex: number } {
  const teams = Array.isArray(battle.teams) ? battle.teams : []
  const my = num(battle.myTeam)
  const ownIndex = my !== null && Number.isInteger(my) && my >= 0 && my < teams.length ? my : 0
  return { own: readTeam(teams[ownIndex]), other: readTeam(teams[ownIndex === 0 ? 1 : 0]), ownIndex }
}

export function teamHealth(team: Team): number {
  if (team.players.length === 0) return 0
  const sum = team.players.reduce((s, p) => s + (p.alive ? Math.max(0, Math.min(100, p.hpPct)) : 0), 0)
  return Math.round(sum / team.players.length)
}

export function mss(ms: number): string {
  const s = Math.max(0, Math.ceil(ms / 1000))
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`
}

export function stepText(n: number): string {
  if (n === 300) return '5 phút'
  if (n === 60) return '1 phút'
  return n > 5 ? `${n} giây` : String(n)
}

export interface CountdownMemory {
  last: number
  started: boolean
}

export const freshMemory = (): CountdownMemory => ({ last: Infinity, started: false })

/**
 * One clock tick of the start countdown, `left` ms before the fight. Returns
 * the big text to show now, if any. Every step is shown at most once, and only
 * within 1.5 s of being crossed, so steps passed while nobody watched stay
 * silent.
 */
export function countdownTick(memory: CountdownMemory, phase: string, left: number): string | null {
  let text: string | null = null
  if (phase === 'countdown') {
    const n = STEPS.find((s) => s * 1000 >= left)
    if (n !== undefined && left > 0 && n < memory.last) {
      memory.last = n
      if (n * 1000 - left < 1500) text = stepText(n)
    }
  }
  if ((phase === 'countdown' || phase === 'fight') && !memory.started && left <= 0) {
    memory.started = true
    if (-left < 2000) text = START_TEXT
  }
  return text
}

export type Tone = 'sage' | 'amber' | 'danger'

export interface BattleResult {
  title: string
  tone: Tone
  reason: string
  /** The health line is left out for errors and cancels. */
  health: boolean
}

const reasonTexts: Record<string, string> = {
  elimination: 'Đối thủ bị hạ hết',
  timeout: 'Hết giờ, tính theo % máu',
  disconnect: 'Đối thủ thoát game',
  cancel: 'Admin đã huỷ trận',
}

export function battleResult(battle: Battle): BattleResult {
  const reason = typeof battle.reason === 'string' ? battle.reason : ''
  if (battle.phase === 'error' || reason === 'error') {
    return { title: 'LỖI TRẬN', tone: 'danger', reason: typeof battle.error === 'string' ? battle.error : '', health: false }
  }
  if (battle.phase === 'cancelled' || reason === 'cancel') {
    return { title: 'TRẬN BỊ HUỶ', tone: 'danger', reason: reasonTexts.cancel, health: false }
  }
  const line = Object.hasOwn(reasonTexts, reason) ? reasonTexts[reason] : ''
  const winner = num(battle.winner)
  if (winner === null) return { title: 'HOÀ', tone: 'amber', reason: line, health: true }
  const won = winner === num(battle.myTeam)
  return { title: won ? 'THẮNG' : 'THUA', tone: won ? 'sage' : 'danger', reason: line, health: true }
}

/**
 * Seconds until the winners go back, while that countdown applies: the winner
 * must be the player's own team as `sides` finds it (team 0 when the message
 * names no team of the player's).
 */
export function returnSeconds(battle: Battle, now: number): number | null {
  const returnAt = num(battle.returnAt)
  const winner = num(battle.winner)
  if (battle.phase !== 'ending' || returnAt === null || winner === null) return null
  if (winner !== sides(battle).ownIndex) return null
  return Math.max(0, Math.ceil((returnAt - serverNow(battle, now)) / 1000))
}

export function summonSeconds(battle: Battle, now: number): number {
  const at = num(battle.summonAt)
  return at === null ? 0 : Math.max(0, Math.ceil((at - serverNow(battle, now)) / 1000))
}

export function fightClockTone(ms: number): 'bone' | 'amber' | 'danger' {
  if (ms <= 10000) return 'danger'
  if (ms <= 30000) return 'amber'
  return 'bone'
}
