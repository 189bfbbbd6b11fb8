// @vitest-environment node
// Each frame of the damage numbers clears only the boxes the last frame drew in. Drawn by the
// real canvas, every kind at every stage of its life must keep its ink inside its box: a pixel
// outside would stay behind on the overlay as a smear.
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startTestPages, type TestPages } from '../test/chromium'
import type { DamageKind } from './damage'

let pages: TestPages
let page: Page

beforeAll(async () => {
  pages = await startTestPages(['damage.html'])
  page = await pages.open('damage.html')
}, 90_000)

afterAll(async () => {
  await pages?.close()
})

const inkOf = (kind: DamageKind, down: boolean, t: number, s: number, scale: number, amount: string) =>
  page.evaluate(
    ([kind, down, t, s, scale, amount]) =>
      (window as unknown as { inkOf(...a: unknown[]): { inked: number; outside: number } }).inkOf(kind, down, t, s, scale, amount),
    [kind, down, t, s, scale, amount] as const,
  )

// Kinds with their direction, and the moments that show each stage: the pop, the crit's shake,
// the bone's split, the fracture before and after it breaks, and late in the fall.
const kinds: [DamageKind, boolean][] = [
  ['normal', false],
  ['crit', false],
  ['bone', false],
  ['fracture', false],
  ['incoming', true],
  ['bleed', true],
]
const moments = [0, 0.04, 0.15, 0.3, 0.5, 0.85]

describe('a damage number stays inside the box its frame clears', () => {
  it.each([
    { s: 1, scale: 1, amount: '47' },
    { s: 1.5, scale: 2, amount: '1288' },
    { s: 0.75, scale: 0.7, amount: '-2,5' },
  ])('at HUD scale $s, number scale $scale, "$amount"', async ({ s, scale, amount }) => {
    for (const [kind, down] of kinds) {
      for (const t of moments) {
        const ink = await inkOf(kind, down, t, s, scale, amount)
        expect(ink.inked, `${kind} at ${t} s`).toBeGreaterThan(20)
        expect(ink.outside, `${kind} at ${t} s`).toBe(0)
      }
    }
  }, 60_000)
})

// Past its pop a number is copied from its lettering, drawn once. The copy must look like the
// number lettered afresh: the same ink (its outline and shadow whole, nothing cut at the image's
// edge), in the same place (within a pixel: the copy lands on whole pixels, and lettering puts
// the text's baseline on whole pixels too), in the same colours.
describe('a number copied from its lettering looks as when lettered afresh', () => {
  // As the test page measures it (this file is checked without the pages' JSX set-up).
  type Look = { inked: number; alpha: number; x: number; y: number; rgb: [number, number, number] }
  type Looks = { lettered: Look; drawn: Look; edge: number }
  const looks = (kind: DamageKind, down: boolean, t: number, s: number, scale: number, amount: string) =>
    page.evaluate(
      ([kind, down, t, s, scale, amount]) =>
        (window as unknown as { looks(...a: unknown[]): Looks }).looks(kind, down, t, s, scale, amount),
      [kind, down, t, s, scale, amount] as const,
    )
  it.each([
    { s: 1, scale: 1, amount: '47' },
    { s: 1.5, scale: 2, amount: '1288' },
  ])('at HUD scale $s, number scale $scale, "$amount"', async ({ s, scale, amount }) => {
    for (const [kind, down] of kinds) {
      for (const t of [0.15, 0.5]) {
        const { lettered, drawn, edge } = await looks(kind, down, t, s, scale, amount)
        const at = `${kind} at ${t} s`
        expect(edge, `${at}: ink on the lettering's edge (-1: none made)`).toBe(0)
        expect(drawn.inked, at).toBeGreaterThan(20)
        expect(Math.abs(lettered.alpha - drawn.alpha) / drawn.alpha, at).toBeLessThan(0.04)
        expect(Math.abs(lettered.inked - drawn.inked) / drawn.inked, at).toBeLessThan(0.06)
        expect(Math.hypot(lettered.x - drawn.x, lettered.y - drawn.y), at).toBeLessThan(1.25)
        for (let c = 0; c < 3; c++) expect(Math.abs(lettered.rgb[c] - drawn.rgb[c]), `${at}, channel ${c}`).toBeLessThan(12)
      }
    }
  }, 60_000)
})
