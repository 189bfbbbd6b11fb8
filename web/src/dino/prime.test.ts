import { describe, expect, it } from 'vitest'
import {
  primeChecklist,
  primeCount,
  primeDone,
  primeNewlyDone,
  primeSnapshot,
  primeStage,
  type NewlyDone,
  type PrimeObjectives,
  type PrimeSnapshot,
} from './prime'

describe('primeChecklist', () => {
  const byLabel = (o: PrimeObjectives | undefined) => Object.fromEntries(primeChecklist(o).map((i) => [i.label, i]))

  it.each([
    ['migration over its target', { migration: 3 }, 'Thăm 2 vùng Migration', true, '2/2'],
    ['patrol under its target', { patrol: 1 }, 'Thăm 4 vùng Patrol', false, '1/4'],
    ['patrol not reported', {}, 'Thăm 4 vùng Patrol', undefined, undefined],
    ['a false flag', { sanctuary: false }, 'Thăm Sanctuary khi dưới 50%', false, undefined],
    ['a missing flag', {}, 'Không bị vô sinh', undefined, undefined],
  ] as const)('%s', (_, record, label, state, progress) => {
    const item = byLabel(record as PrimeObjectives)[label]
    expect(item.state).toBe(state)
    expect(item.progress).toBe(progress)
  })

  it('lists the ten objectives in display order with the visited zones of the counted ones', () => {
    const items = primeChecklist({ migration: 1, migrationZones: ['NE Cape'], patrolZones: ['Pits', 'Delta'] })
    expect(items.map((i) => i.label)).toEqual([
      'Thăm Sanctuary khi dưới 50%',
      'Sinh ra từ tổ của bố mẹ',
      'Ăn đủ 3 nhóm chất',
      'Đến vùng Đại di cư',
      'Thăm 2 vùng Migration',
      'Thăm 4 vùng Patrol',
      'Không bị vô sinh',
      'Không bị co giật cơ',
      'Nuôi con lên bán trưởng thành',
      'Điều kiện riêng của loài',
    ])
    expect(items[4].zones).toEqual(['NE Cape'])
    // Zone names without a count: the names stay, the state is not reported.
    expect(items[5]).toMatchObject({ state: undefined, zones: ['Pits', 'Delta'] })
    expect(primeChecklist(undefined).every((i) => i.state === undefined)).toBe(true)
  })
})

describe('counting', () => {
  it.each([
    ['the record says how many, whatever the flags say', { completed: 4, sanctuary: true, bornFromEgg: true, perfectDiet: true, greatMigration: true, notInfertile: true, noMuscleSpasms: true }, 4],
    ['counts the objectives done', { sanctuary: true, migration: 2, patrol: 3, raiseJuvenile: false }, 2],
    ['nothing reported', {}, 0],
  ] as const)('%s', (_, record, count) => {
    expect(primeCount(record as PrimeObjectives)).toBe(count)
  })

  it('counts an unknown numeric objective as done from 1', () => {
    expect(primeDone({ speciesBonus: 1 } as unknown as PrimeObjectives, 'speciesBonus')).toBe(true)
    expect(primeDone({ speciesBonus: 0 } as unknown as PrimeObjectives, 'speciesBonus')).toBe(false)
  })
})

describe('primeStage', () => {
  it.each([
    [{ elder: true, growth: 0.5 }, 0, 'Elder'],
    [{ growth: 1 }, 0, 'Elder'],
    [{ growth: 0.8, prime: false }, 6, 'Frail (không đạt Prime)'],
    [{ growth: 0.75, prime: true }, 5, 'Prime'],
    [{ growth: 0.6 }, 5, 'Đủ điều kiện Prime khi tới 75%'],
    [{ growth: 0.5 }, 3, 'Còn thiếu 2 mục'],
  ])('%j with %i done reads %s', (dino, done, text) => {
    expect(primeStage(dino, done)).toBe(text)
  })
})

describe('primeNewlyDone', () => {
  const four: PrimeObjectives = { bornFromEgg: true, greatMigration: true, notInfertile: true, noMuscleSpasms: true }
  const snap = (growth: number, o: PrimeObjectives, extra: Partial<PrimeSnapshot> = {}): PrimeSnapshot => ({
    online: true,
    cls: 'Tenontosaurus',
    sex: 'F',
    growth,
    o,
    ...extra,
  })
  const both = { ...four, perfectDiet: true, sanctuary: true }

  it.each([
    ['announces only up to the fifth', snap(0.4, four), snap(0.41, both), [{ label: 'Thăm Sanctuary khi dưới 50%', count: 5, full: true }]],
    ['counts on from the previous total', snap(0.4, {}), snap(0.4, { perfectDiet: true, migration: 2 }), [
      { label: 'Ăn đủ 3 nhóm chất', count: 1, full: false },
      { label: 'Thăm 2 vùng Migration', count: 2, full: false },
    ]],
    ['a growth jump is not play', snap(0.4, four), snap(0.45, both), []],
    // A rise of exactly two hundredths is play wherever it starts: 0.52 - 0.50 > 0.02 in floating point.
    ...[0.4, 0.5, 0.56, 0.7].map(
      (from): [string, PrimeSnapshot | undefined, PrimeSnapshot, NewlyDone[]] => [
        `a rise of two hundredths from ${from}`,
        snap(from, four),
        snap(Number((from + 0.02).toFixed(2)), both),
        [{ label: 'Thăm Sanctuary khi dưới 50%', count: 5, full: true }],
      ],
    ),
    ['three hundredths is a jump', snap(0.5, four), snap(0.53, both), []],
    ['growth going down is another dino', snap(0.41, four), snap(0.4, both), []],
    ['another class', snap(0.4, four), snap(0.4, both, { cls: 'Pteranodon' }), []],
    ['another sex', snap(0.4, four), snap(0.4, both, { sex: 'M' }), []],
    ['offline before', snap(0.4, four, { online: false }), snap(0.4, both), []],
    ['no record before', snap(0.4, four, { o: undefined }), snap(0.4, both), []],
    ['no previous snapshot', undefined, snap(0.4, both), []],
  ])('%s', (_, prev, cur, expected) => {
    expect(primeNewlyDone(prev, cur)).toEqual(expected)
  })

  it('snapshots a live dino, and nothing without one', () => {
    expect(primeSnapshot(true, { class: 'Beipiaosaurus', sex: 'M', growth: 0.3, primeObjectives: { patrol: 2 } })).toEqual({
      online: true,
      cls: 'Beipiaosaurus',
      sex: 'M',
      growth: 0.3,
      o: { patrol: 2 },
    })
    expect(primeSnapshot(true, null)).toBeUndefined()
  })
})
