// How many of a dinosaur's Prime objectives are done.

export type PrimeObjectives = Record<string, unknown>

const TARGETS: Record<string, number> = { migration: 2, patrol: 4 }

export const PRIME_KEYS = [
  'sanctuary',
  'bornFromEgg',
  'perfectDiet',
  'greatMigration',
  'migration',
  'patrol',
  'notInfertile',
  'noMuscleSpasms',
  'raiseJuvenile',
  'speciesBonus',
] as const

/** A flag counts when true; a count when it reaches its target (1 for any other counted key). */
export function primeDone(objectives: PrimeObjectives, key: string): boolean {
  const v = objectives[key]
  if (v === true) return true
  return typeof v === 'number' && v >= (TARGETS[key] ?? 1)
}

/** The service's own `completed` count when it gives one, else the objectives done. */
export function primeCount(objectives: PrimeObjectives): number {
  if (typeof objectives.completed === 'number') return objectives.completed
  return PRIME_KEYS.filter((key) => primeDone(objectives, key)).length
}
