import { cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { Placement } from '../ipc/types'
import { BlockFrame, dropBelow } from './BlockFrame'
import type { Box } from './placement'

afterEach(cleanup)

// jsdom's window is 1024 x 768.
const at = (place: Placement, extra: Partial<Parameters<typeof BlockFrame>[0]> = {}) => {
  const onPlace = vi.fn()
  render(
    <BlockFrame place={place} edit label="Chỉ số" width={100} onPlace={onPlace} {...extra}>
      <div style={{ height: 100 }} />
    </BlockFrame>,
  )
  const el = document.querySelector<HTMLElement>('[data-block="Chỉ số"]')!
  return { el, onPlace }
}

function fakeBox(el: HTMLElement, b: Box) {
  el.getBoundingClientRect = () => ({ left: b.x, top: b.y, width: b.w, height: b.h, x: b.x, y: b.y, right: b.x + b.w, bottom: b.y + b.h, toJSON() {} })
}

function dragBy(el: HTMLElement, dx: number, dy: number, steps = 5) {
  fireEvent.pointerDown(el, { pointerId: 1, button: 0, clientX: 0, clientY: 0 })
  for (let i = 1; i <= steps; i++) fireEvent.pointerMove(el, { pointerId: 1, clientX: (dx * i) / steps, clientY: (dy * i) / steps })
  fireEvent.pointerUp(el, { pointerId: 1, clientX: dx, clientY: dy })
}

describe('BlockFrame', () => {
  it.each([
    [{ anchor: 'top-left', offsetX: 2, offsetY: 40 }, { top: '40px', left: '6px' }],
    [{ anchor: 'bottom-right', offsetX: 30, offsetY: 0 }, { bottom: '6px', right: '30px' }],
    [{ anchor: 'top-right', offsetX: 10, offsetY: 12 }, { top: '12px', right: '10px' }],
  ] as [Placement, Record<string, string>][])('draws %o at least 6 px from the edges', (place, want) => {
    const { el } = at(place)
    for (const [side, value] of Object.entries(want)) expect(el.style.getPropertyValue(side)).toBe(value)
    expect(el.style.width).toBe('100px')
  })

  const obstacle: Box = { x: 400, y: 100, w: 200, h: 200 }
  it.each([
    ['free', false, { anchor: 'top-left', offsetX: 274, offsetY: 100 }],
    ['anchored toward the other block', true, { anchor: 'top-right', offsetX: 650, offsetY: 100 }],
  ] as const)('dragged into another block it stops 14 px plus both margins away (%s)', (_, keepAway, want) => {
    const { el, onPlace } = at({ anchor: 'top-left', offsetX: 100, offsetY: 100 }, { other: () => obstacle, keepAway })
    fakeBox(el, { x: 100, y: 100, w: 100, h: 100 })
    dragBy(el, 400, 0)
    expect(onPlace).toHaveBeenCalled()
    expect(onPlace).toHaveBeenLastCalledWith(want)
    // The block's right side: 26 px short of the obstacle.
    if (!keepAway) expect(obstacle.x - (want.offsetX + 100)).toBe(26)
  })

  it('goes back to where the drag started when it cannot be moved out', () => {
    const { el, onPlace } = at({ anchor: 'top-left', offsetX: 100, offsetY: 100 }, { other: () => ({ x: 0, y: 0, w: 1024, h: 768 }) })
    fakeBox(el, { x: 100, y: 100, w: 100, h: 100 })
    dragBy(el, 300, 200)
    expect(onPlace).toHaveBeenLastCalledWith({ anchor: 'top-left', offsetX: 100, offsetY: 100 })
  })

  it('follows the pointer while dragging and takes no pointer input outside edit mode', () => {
    const { el, onPlace } = at({ anchor: 'top-left', offsetX: 100, offsetY: 100 })
    fakeBox(el, { x: 100, y: 100, w: 100, h: 100 })
    fireEvent.pointerDown(el, { pointerId: 1, button: 0, clientX: 10, clientY: 10 })
    fireEvent.pointerMove(el, { pointerId: 1, clientX: 60, clientY: 30 })
    expect(onPlace).toHaveBeenLastCalledWith({ anchor: 'top-left', offsetX: 150, offsetY: 120 })
    fireEvent.pointerUp(el, { pointerId: 1 })
    // After the release, moves are no drag.
    onPlace.mockClear()
    fireEvent.pointerMove(el, { pointerId: 1, clientX: 500, clientY: 500 })
    expect(onPlace).not.toHaveBeenCalled()
  })

  it('is not draggable outside edit mode', () => {
    const onPlace = vi.fn()
    render(
      <BlockFrame place={{ anchor: 'top-left', offsetX: 10, offsetY: 10 }} edit={false} label="HUD" width={80} onPlace={onPlace} />,
    )
    const el = document.querySelector<HTMLElement>('[data-block="HUD"]')!
    fakeBox(el, { x: 10, y: 10, w: 80, h: 80 })
    dragBy(el, 200, 200)
    expect(onPlace).not.toHaveBeenCalled()
    expect(el.className).toContain('pointer-events-none')
    expect(screen.queryByText('HUD')).toBeNull()
  })
})

describe('below the open menu bar', () => {
  // The bar from x 340 to 940, down to y 84.
  const bar = { left: 340, right: 940, top: 84 }
  const topRight: Placement = { anchor: 'top-right', offsetX: 24, offsetY: 24 }
  it.each<[string, Placement, [number, number], number]>([
    ['a top-right HUD reaching under the bar is drawn below it', topRight, [836, 1256], 60],
    ["a HUD whose readouts reach under the bar beside its narrow map is too", topRight, [776, 1256], 60],
    ['a top-right minimap clear of the bar stays', topRight, [1016, 1256], 0],
    ['a block already below the bar stays', { anchor: 'top-left', offsetX: 400, offsetY: 120 }, [400, 640], 0],
    ['a block at the very top is held off the edge, then moved below', { anchor: 'top-left', offsetX: 400, offsetY: 0 }, [400, 640], 78],
    ['a bottom-anchored block never moves', { anchor: 'bottom-left', offsetX: 400, offsetY: 24 }, [400, 640], 0],
  ])('%s', (_, place, [left, right], drop) => {
    expect(dropBelow(place, { left, right }, bar)).toBe(drop)
  })

  it('draws the block lower while the band stands, not while the block is being placed', () => {
    const band = { left: 0, right: 1024, top: 84 }
    expect(dropBelow(topRight, { left: 800, right: 1000 }, null)).toBe(0)
    // jsdom draws nothing; the block's own box stands for what it draws.
    const measure = Element.prototype.getBoundingClientRect
    Element.prototype.getBoundingClientRect = function () {
      return { left: 800, right: 1000, top: 24, bottom: 124, width: 200, height: 100, x: 800, y: 24, toJSON() {} }
    }
    try {
      expect(at(topRight, { edit: true, clearOf: band }).el.style.top).toBe('24px')
      cleanup()
      expect(at(topRight, { edit: false, clearOf: band }).el.style.top).toBe('84px')
    } finally {
      Element.prototype.getBoundingClientRect = measure
    }
  })
})
