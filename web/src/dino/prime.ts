// Prime objectives: a dino becomes Prime when it completes five of ten
// objectives before 75 % growth. This is the one place that turns the live
// objectives record into texts, counts, a stage label and the objectives newly
// completed between two updates.

export type PrimeKey =
  | 'sanctuary'
  | 'bornFromEgg'
  | 'perfectDiet'
  | 'greatMigration'
  | 'migration'
  | 'patrol'
  | 'notInfertile'
  | 'noMuscleSpasms'
  | 'raiseJuvenile'
  | 'speciesBonus'

export type PrimeObjectives = Partial<Record<PrimeKey, boolean | number | null>> & {
  migrationZones?: string[] | null
  patrolZones?: string[] | null
  completed?: number | null
}

export const PRIME_NEEDED = 5
export const PRIME_GROWTH = 0.75
export const ELDER_GROWTH = 1
/** The largest growth rise between two updates that still counts as play, in whole hundredths. */
const GROWTH_JUMP_HUNDREDTHS = 2

export const primeObjectives: readonly { key: PrimeKey; label: string }[] = [
  { key: 'sanctuary', label: 'Thăm Sanctuary khi dưới 50%' },
  { key: 'bornFromEgg', label: 'Sinh ra từ tổ của bố mẹ' },
  { key: 'perfectDiet', label: 'Ăn đủ 3 nhóm chất' },
  { key: 'greatMigration', label: 'Đến vùng Đại di cư' },
  { key: 'migration', label: 'Thăm 2 vùng Migration' },
  { key: 'patrol', label: 'Thăm 4 vùng Patrol' },
  { key: 'notInfertile', label: 'Không bị vô sinh' },
  { key: 'noMuscleSpasms', label: 'Không bị co giật cơ' },
  { key: 'raiseJuvenile', label: 'Nuôi con lên bán trưởng thành' },
  { key: 'speciesBonus', label: 'Điều kiện riêng của loài' },
]

const TARGETS: Partial<Record<PrimeKey, number>> = { migration: 2, patrol: 4 }
const ZONES_OF: Partial<Record<PrimeKey, 'migrationZones' | 'patrolZones'>> = {
  migration: 'migrationZones',
  patrol: 'patrolZones',
}

export interface ChecklistItem {
  label: string
  /** true done, false not done, undefined not reported. */
  state: boolean | undefined
  progress?: string
  zones?: string[]
}

export interface PrimeDino {
  elder?: boolean
  growth?: number
  prime?: boolean
}

export interface PrimeSnapshot {
  online: boolean
  cls: string | undefined
  sex: string | undefined
  growth: number
  o: PrimeObjectives | undefined
}

export interface NewlyDone {
  label: string
  count: number
  full: boolean
}

export function primeDone(o: PrimeObjectives, key: PrimeKey): boolean {
  const v = o[key]
  if (typeof v === 'number') return v >= (TARGETS[key] ?? 1)
  return v === true
}

export function primeCount(o: PrimeObjectives): number {
  if (typeof o.completed === 'number') return o.completed
  return primeObjectives.filter(({ key }) => primeDone(o, key)).length
}

export function primeChecklist(o: PrimeObjectives | null | undefined): ChecklistItem[] {
  const record = o ?? {}
  return primeObjectives.map(({ key, label }) => {
    const target = TARGETS[key]
    const value = record[key]
    if (target === undefined) {
      return { label, state: typeof value === 'boolean' ? value : undefined }
    }
    const zones = record[ZONES_OF[key]!] ?? undefined
    if (typeof value !== 'number') return { label, state: undefined, zones }
    return { label, state: value >= target, progress: `${Math.min(value, target)}/${target}`, zones }
  })
}

export function primeStage(dino: PrimeDino, done: number): string {
  const growth = dino.growth ?? 0
  if (dino.elder || growth >= ELDER_GROWTH) return 'Elder'
  if (growth >= PRIME_GROWTH) return dino.prime ? 'Prime' : 'Frail (không đạt Prime)'
  if (done >= PRIME_NEEDED) return 'Đủ điều kiện Prime khi tới 75%'
  return `Còn thiếu ${PRIME_NEEDED - done} mục`
}

interface SnapshotDino {
  class?: string
  sex?: string
  growth?: number
  primeObjectives?: PrimeObjectives | null
}

export function primeSnapshot(online: boolean, dino: SnapshotDino | null | undefined): PrimeSnapshot | undefined {
  if (!dino) return undefined
  return {
    online,
    cls: dino.class,
    sex: dino.sex,
    growth: dino.growth ?? 0,
    o: dino.primeObjectives ?? undefined,
  }
}

/** The objectives completed since the previous update of the same dino, numbered up to five. */
export function primeNewlyDone(prev: PrimeSnapshot | undefined, cur: PrimeSnapshot | undefined): NewlyDone[] {
  if (!prev || !cur || !prev.o || !cur.o || !prev.online || !cur.online) return []
  if (prev.cls !== cur.cls || prev.sex !== cur.sex) return []
  // Growth is compared in whole hundredths: 0.52 - 0.50 is not exactly 0.02 in floating point.
  const grew = Math.round(cur.growth * 100) - Math.round(prev.growth * 100)
  if (grew < 0 || grew > GROWTH_JUMP_HUNDREDTHS) return []
  const before = primeCount(prev.o)
  const out: NewlyDone[] = []
  for (const { key, label } of primeObjectives) {
    if (!primeDone(cur.o, key) || primeDone(prev.o, key)) continue
    const count = before + out.length + 1
    if (count > PRIME_NEEDED) break
    out.push({ label, count, full: count === PRIME_NEEDED })
  }
  return out
}
