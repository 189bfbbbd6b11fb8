import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useState } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { DamageSettings } from '../ipc/types'
import { installFakeCanvas, type FakeCanvas } from '../test/fakeCanvas'
import { defaultSettings, installContractHost, removeFakeHost } from '../test/fakeHost'
import { DamageEditor, durationText, offsetText } from './DamageEditor'
import { forgetOverlayDefaults } from './parts'

beforeEach(() => {
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  )
  forgetOverlayDefaults()
  installContractHost()
})
afterEach(() => {
  cleanup()
  removeFakeHost()
  vi.unstubAllGlobals()
})

describe('damage number texts', () => {
  it.each([
    [1, '1,0 s'],
    [1.5, '1,5 s'],
    [0.6, '0,6 s'],
    [2, '2,0 s'],
  ])('duration %d reads %j', (v, text) => expect(durationText(v)).toBe(text))

  it.each([
    [0, 'Giữa tâm'],
    [48, '↑ 48 px'],
    [-200, '↓ 200 px'],
    [300, '↑ 300 px'],
  ])('offset %d reads %j', (v, text) => expect(offsetText(v)).toBe(text))
})

/** The editor over a record it keeps, as the settings page would. */
function Held({ initial, seen }: { initial: DamageSettings; seen: DamageSettings[] }) {
  const [d, setDState] = useState(initial)
  return (
    <DamageEditor
      d={d}
      setD={(partial) =>
        setDState((old) => {
          const next = { ...old, ...partial }
          seen.push(next)
          return next
        })
      }
    />
  )
}

describe('DamageEditor reset', () => {
  const resetButton = () => screen.getByRole('button', { name: 'Về mặc định', hidden: true })

  it('ignores whether the numbers show, and keeps that when it resets the rest', async () => {
    const defaults = defaultSettings().overlay.damageNumbers
    const seen: DamageSettings[] = []
    render(<Held initial={{ ...defaults, enabled: false }} seen={seen} />)
    await act(async () => {})
    expect(resetButton().hasAttribute('disabled')).toBe(true)

    cleanup()
    render(<Held initial={{ ...defaults, enabled: false, offset: -40, colors: { ...defaults.colors, crit: '#112c30' } }} seen={seen} />)
    await act(async () => {})
    expect(resetButton().hasAttribute('disabled')).toBe(false)
    await userEvent.setup().click(resetButton())
    expect(seen.at(-1)).toEqual({ ...defaults, enabled: false })
  })

  it('writes one colour slot and keeps the others', async () => {
    const defaults = defaultSettings().overlay.damageNumbers
    const seen: DamageSettings[] = []
    render(<Held initial={defaults} seen={seen} />)
    const u = userEvent.setup()
    await u.click(screen.getByRole('button', { name: `Màu Bị đánh (số -): ${defaults.colors.incoming}` }))
    await u.click(screen.getByRole('button', { name: 'Chọn #a05c60' }))
    expect(seen.at(-1)!.colors).toEqual({ ...defaults.colors, incoming: '#a05c60' })
  })
})

describe('DamageEditor preview', () => {
  let canvas: FakeCanvas
  beforeEach(() => {
    canvas = installFakeCanvas()
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'setTimeout', 'clearTimeout'] })
  })
  afterEach(() => vi.useRealTimers())

  const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms))
  /** The texts drawn in the next frame: one per live number. */
  const nextFrame = () => {
    canvas.clear()
    advance(17)
    return canvas.calls.filter(([n]) => n === 'fillText').map(([, args]) => String(args[0]))
  }

  it('floats one sample 120 ms after the last of quick changes, and none at first', () => {
    render(<Held initial={defaultSettings().overlay.damageNumbers} seen={[]} />)
    advance(500)
    expect(canvas.count('fillText')).toBe(0)

    const size = screen.getByRole('slider', { name: 'Cỡ số sát thương' })
    fireEvent.keyDown(size, { key: 'ArrowRight' })
    advance(100)
    fireEvent.keyDown(screen.getByRole('slider', { name: 'Thời gian hiện số sát thương' }), { key: 'ArrowRight' })
    advance(100)
    expect(canvas.count('fillText')).toBe(0)
    advance(20)
    expect(nextFrame()).toEqual(['187'])
  })

  it('floats the sample of each button', () => {
    render(<Held initial={defaultSettings().overlay.damageNumbers} seen={[]} />)
    fireEvent.click(screen.getByRole('button', { name: 'Chí mạng' }))
    fireEvent.click(screen.getByRole('button', { name: 'Đói' }))
    const drawn = nextFrame()
    expect(drawn).toHaveLength(2)
    expect(drawn[0]).toBe('342')
    expect(drawn[1]).toMatch(/^[-−]0,3$/)
  })
})
