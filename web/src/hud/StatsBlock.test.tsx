import { cleanup, render, screen, within } from '@testing-library/react'
import { afterEach, describe, expect, it } from 'vitest'
import type { StatItems } from '../ipc/types'
import { StatsBlock } from './StatsBlock'
import { samplePlayer, type PlayerLike } from './vitals'

afterEach(cleanup)

const none: StatItems = { dino: false, health: false, stamina: false, hunger: false, thirst: false, bone: false, injury: false, mutations: false }
const all: StatItems = { dino: true, health: true, stamina: true, hunger: true, thirst: true, bone: true, injury: true, mutations: true }

const player = (over: Partial<PlayerLike> = {}): PlayerLike => ({
  dino: { class: 'Allosaurus', growth: 0.456, sex: 'M', mutations: ['CellularRegeneration', 'reinforced_tendons'] },
  vitals: { health: [500, 1000], stamina: [0, 0], hunger: [33, 100], thirst: [99.6, 100], bone: [91.54, 100] },
  injury: { fractured: false, bleeding: 0 },
  ...over,
})

/** The open sections' texts: what the card shows. */
function shown(container: HTMLElement): string {
  const clone = container.cloneNode(true) as HTMLElement
  clone.querySelectorAll('[data-state="closed"]').forEach((n) => n.remove())
  return clone.textContent ?? ''
}

const meterValue = (name: string) => screen.getByRole('meter', { name }).getAttribute('aria-valuenow')

describe('StatsBlock', () => {
  it('all items off: the whole card is closed and hidden', () => {
    const { container } = render(<StatsBlock me={player()} items={none} style="bars" />)
    const outer = container.firstElementChild!
    expect(outer.getAttribute('data-state')).toBe('closed')
    expect(outer.getAttribute('aria-hidden')).toBe('true')
  })

  it.each([
    ['compact', ['50%', '0%', '33%', '100%', '91,5%']],
    ['bars', ['500', '0', '33', '99,6', '91,5%']],
  ])('%s style: each vital as the style writes it, a zero maximum as 0', (style, texts) => {
    const { container } = render(<StatsBlock me={player()} items={{ ...none, health: true, stamina: true, hunger: true, thirst: true, bone: true }} style={style} />)
    const text = shown(container)
    for (const t of texts) expect(text).toContain(t)
    expect(screen.getAllByRole('meter')).toHaveLength(5)
  })

  it('compact rings carry the rounded percentage', () => {
    render(<StatsBlock me={player()} items={all} style="compact" />)
    expect([meterValue('Máu'), meterValue('Thể lực'), meterValue('Khát'), meterValue('Xương')]).toEqual(['50', '0', '100', '92'])
  })

  it.each([
    ['neither fractured nor bleeding: no injury row', { fractured: false, bleeding: 0 }, 'bars', []],
    ['fractured and bleeding, bars', { fractured: true, bleeding: 3 }, 'bars', ['Gãy xương', 'Chảy máu ×3']],
    ['fractured and bleeding, compact', { fractured: true, bleeding: 2 }, 'compact', ['Gãy', '×2']],
    ['bleeding only', { fractured: false, bleeding: 1 }, 'bars', ['Chảy máu ×1']],
  ])('%s', (_, injury, style, want) => {
    const { container } = render(<StatsBlock me={player({ injury })} items={{ ...none, injury: true }} style={style} />)
    const card = container.firstElementChild!
    expect(card.getAttribute('data-state')).toBe(want.length ? 'open' : 'closed')
    const text = shown(container)
    for (const t of want) expect(text).toContain(t)
    if (style === 'compact') expect(text).not.toContain('Chảy máu')
  })

  it('dino row and readable mutation names', () => {
    const { container, rerender } = render(<StatsBlock me={player()} items={{ ...none, dino: true, mutations: true }} style="bars" />)
    let text = shown(container)
    expect(text).toContain('Allosaurus')
    expect(text).toContain('46%')
    expect(text).toContain('Đực')
    expect(text).not.toContain('Prime')
    expect(text).toContain('Cellular Regeneration')
    expect(text).toContain('Reinforced Tendons')
    rerender(<StatsBlock me={samplePlayer} items={{ ...none, dino: true }} style="bars" />)
    text = shown(container)
    expect(text).toContain('Cái')
    expect(text).toContain('Prime')
    expect(text).not.toContain('Elder')
  })

  it('a broken bone shows in the broken colour', () => {
    render(<StatsBlock me={player({ vitals: { bone: [0, 100] } })} items={{ ...none, bone: true }} style="compact" />)
    const ring = screen.getByRole('meter', { name: 'Xương' })
    expect(ring.querySelectorAll('circle')[1].getAttribute('stroke')).toBe('var(--vit-broken)')
  })

  it('toggling one item changes only that section', () => {
    const items = { ...all, injury: false, mutations: false }
    const { container, rerender } = render(<StatsBlock me={player()} items={items} style="bars" />)
    const states = () => [...container.querySelectorAll('[data-state]')].map((n) => n.getAttribute('data-state'))
    const before = states()
    rerender(<StatsBlock me={player()} items={{ ...items, hunger: false }} style="bars" />)
    const after = states()
    const changed = before.flatMap((s, i) => (s === after[i] ? [] : [i]))
    expect(changed).toHaveLength(1)
    expect(within(container.querySelectorAll<HTMLElement>('[data-state]')[changed[0]]).getByRole('meter', { hidden: true }).getAttribute('aria-label')).toBe('Đói')
  })
})
