import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useState } from 'react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { LiveStatusPill, LoadError } from './bits'
import { cn } from './cn'
import { Collapse, COLLAPSE_UNCLIP_MS, Disclosure } from './collapse'
import { ConfirmDialog } from './dialog'
import { BLOCKED_TEXT_MS, HotkeyCapture } from './hotkeyCapture'
import { Meter } from './meter'
import { Segmented } from './segmented'
import { sliderMarks } from './slider'
import { Switch } from './switch'
import { Tooltip, TOOLTIP_DELAY_MS, usePointerHover } from './tooltip'

// The kit tooltip's text once the pointer has rested on `el`; the pointer then leaves.
function tooltipOf(el: HTMLElement): string | null {
  vi.useFakeTimers()
  fireEvent.pointerEnter(el)
  act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS))
  const text = screen.queryByRole('tooltip')?.textContent ?? null
  fireEvent.pointerLeave(el)
  return text
}

afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

describe('cn', () => {
  it("lets the caller's class win over the component's", () => {
    expect(cn('h-10 bg-panel-2 text-sm', false && 'hidden', 'h-8 bg-amber text-bone')).toBe('text-sm h-8 bg-amber text-bone')
  })
})

describe('slider marks', () => {
  it.each([
    [0, 100, 10, undefined, [30, 50, 80]],
    [0, 100, 1, undefined, [25, 50, 75]],
    [0.7, 1.5, 0.05, undefined, [0.9, 1.1, 1.3]],
    [-90, 0, 1, undefined, [-67, -45, -22]],
    [0, 100, 50, undefined, [50]],
    [0, 4, 1, [0, 1, 1.0000001, 2, 4, 5], [1, 2]],
    [5, 5, 1, undefined, []],
  ])('from %d to %d by %d, given %j: %j', (min, max, step, marks, expected) => {
    expect(sliderMarks(min, max, step, marks)).toEqual(expected)
  })
})

describe('Segmented', () => {
  const options = [
    { value: 'square', label: 'Vuông' },
    { value: 'round', label: 'Tròn' },
    { value: 'hex', label: 'Lục giác' },
  ]
  const highlight = (c: HTMLElement) => (c.querySelector('[data-highlight]') as HTMLElement).style

  it('moves the highlight under the chosen option and under the first for an unknown value', () => {
    const { container, rerender } = render(<Segmented label="Kiểu" value="hex" options={options} onValueChange={() => {}} />)
    expect(highlight(container).transform).toBe('translateX(200%)')
    expect(screen.getByRole('button', { name: 'Lục giác' }).getAttribute('aria-pressed')).toBe('true')
    rerender(<Segmented label="Kiểu" value="compass" options={options} onValueChange={() => {}} />)
    expect(highlight(container).transform).toBe('translateX(0%)')
    expect(screen.getAllByRole('button').map((b) => b.getAttribute('aria-pressed'))).toEqual(['false', 'false', 'false'])
  })

  it('reports the pressed option', async () => {
    const pick = vi.fn()
    render(<Segmented label="Kiểu" value="square" options={options} onValueChange={pick} />)
    await userEvent.click(screen.getByRole('button', { name: 'Tròn' }))
    expect(pick).toHaveBeenCalledWith('round')
    expect(screen.getByRole('group', { name: 'Kiểu' })).toBeTruthy()
  })
})

describe('HotkeyCapture', () => {
  function Field({ kind, initial }: { kind: 'combo' | 'ptt'; initial: string }) {
    const [value, setValue] = useState(initial)
    return <HotkeyCapture kind={kind} value={value} onChange={setValue} />
  }
  const field = () => screen.getAllByRole('button')[0]

  it('refuses a game key for 2500 ms and keeps the old value', () => {
    vi.useFakeTimers()
    render(<Field kind="combo" initial="F8" />)
    fireEvent.click(field())
    expect(field().textContent).toBe('Nhấn phím…')
    fireEvent.keyDown(window, { code: 'ShiftLeft', shiftKey: true })
    expect(field().textContent).toBe('Nhấn phím…') // a modifier alone goes on listening
    fireEvent.keyDown(window, { code: 'KeyW' })
    expect(field().textContent).toBe('F8')
    expect(screen.getByRole('alert').textContent).toBe('W là phím game dùng, chọn phím khác')
    act(() => vi.advanceTimersByTime(BLOCKED_TEXT_MS - 1))
    expect(screen.queryByRole('alert')).not.toBeNull()
    act(() => vi.advanceTimersByTime(1))
    expect(screen.queryByRole('alert')).toBeNull()
  })

  it('takes a single key with a warning under it, and a combination without', () => {
    render(<Field kind="combo" initial="F8" />)
    fireEvent.click(field())
    fireEvent.keyDown(window, { code: 'KeyM' })
    expect(field().textContent).toBe('M')
    expect(screen.getByText('Phím đơn M chỉ nhận khi đang ở game và có thể trùng phím của game')).toBeTruthy()
    fireEvent.click(field())
    fireEvent.keyDown(window, { code: 'KeyM', ctrlKey: true, shiftKey: true })
    expect(field().textContent).toBe('Ctrl+Shift+M')
    expect(screen.queryByText(/Phím đơn/)).toBeNull()
  })

  it('keeps the key press from everything else and stops on Escape or blur without a change', () => {
    const outside = vi.fn()
    document.addEventListener('keydown', outside)
    render(<Field kind="combo" initial="F8" />)
    fireEvent.click(field())
    const e = new KeyboardEvent('keydown', { code: 'Escape', bubbles: true, cancelable: true })
    act(() => {
      document.body.dispatchEvent(e)
    })
    expect(e.defaultPrevented).toBe(true)
    expect(outside).not.toHaveBeenCalled()
    expect(field().textContent).toBe('F8')
    fireEvent.click(field())
    fireEvent.blur(field())
    fireEvent.keyDown(window, { code: 'KeyK' })
    expect(field().textContent).toBe('F8')
    document.removeEventListener('keydown', outside)
  })

  it('push-to-talk: records the middle mouse button and side modifiers, ends on Up without a change', () => {
    render(<Field kind="ptt" initial="T" />)
    fireEvent.click(field())
    fireEvent.keyDown(window, { code: 'ArrowUp' })
    expect(field().textContent).toBe('T')
    fireEvent.click(field())
    const up = new MouseEvent('mouseup', { button: 1, bubbles: true, cancelable: true })
    window.dispatchEvent(up)
    expect(up.defaultPrevented).toBe(true)
    fireEvent.mouseDown(document.body, { button: 1 })
    expect(field().textContent).toBe('MouseMiddle')
    fireEvent.click(field())
    fireEvent.keyDown(window, { code: 'ControlRight', ctrlKey: true })
    expect(field().textContent).toBe('RCtrl')
  })
})

describe('Meter', () => {
  it.each([
    [[50, 0], '50 / 0', 100],
    [[150.55, 300], '151 / 300', 49.82],
    [[12.34, 50], '12,3 / 50', 75.32],
    [[80, 40], '80 / 40', 0],
  ] as [[number, number], string, number][])('%j shows %s', (value, text, shifted) => {
    const { container } = render(<Meter label="Máu" icon="heart" value={value} color="var(--vit-health)" />)
    expect(container.querySelector('.tnum')?.textContent).toBe(text)
    const bar = screen.getByRole('meter', { name: 'Máu' })
    const transform = (bar.firstChild as HTMLElement).style.transform
    expect(-Number(/translateX\((-?[\d.]+)%\)/.exec(transform)?.[1])).toBeCloseTo(shifted, 2)
    expect(bar.getAttribute('aria-valuenow')).toBe(String(Math.round(value[0])))
  })

  it('shows a percentage when asked', () => {
    const { container } = render(<Meter label="Thể lực" value={[1, 3]} color="red" percent />)
    expect(container.querySelector('.tnum')?.textContent).toBe('33,3%')
  })
})

describe('small controls', () => {
  it('Switch says Bật or Tắt and flips', async () => {
    const flip = vi.fn()
    const { rerender } = render(<Switch checked={false} onCheckedChange={flip} label="Bản đồ nhỏ" />)
    const sw = screen.getByRole('switch', { name: 'Bản đồ nhỏ' })
    expect([sw.textContent, sw.getAttribute('aria-checked')]).toEqual(['Tắt', 'false'])
    await userEvent.click(sw)
    expect(flip).toHaveBeenCalledWith(true)
    rerender(<Switch checked onCheckedChange={flip} label="Bản đồ nhỏ" />)
    expect(sw.textContent).toBe('Bật')
  })

  it.each([
    ['open', 'Trực tiếp'],
    ['connecting', 'Đang kết nối'],
    ['reconnecting', 'Đang kết nối lại'],
    ['unauthorized', 'Hết phiên đăng nhập'],
    ['off', 'Ngoại tuyến'],
  ] as const)('live status %s reads %s', (status, text) => {
    render(<LiveStatusPill status={status} />)
    expect(screen.getByRole('status').textContent).toBe(text)
  })

  it('LoadError shows the text after the fixed lead and retries', async () => {
    const retry = vi.fn()
    render(<LoadError error="Lỗi kết nối." onRetry={retry} />)
    expect(screen.getByRole('alert').textContent).toContain('Không tải được dữ liệu. Lỗi kết nối.')
    await userEvent.click(screen.getByRole('button', { name: 'Thử lại' }))
    expect(retry).toHaveBeenCalledOnce()
  })
})

describe('Collapse', () => {
  it('is inert while closed and unclips its content 320 ms after opening', () => {
    vi.useFakeTimers()
    const { container, rerender } = render(
      <Collapse open={false}>
        <button>inside</button>
      </Collapse>,
    )
    const outer = container.firstChild as HTMLElement
    const inner = outer.firstChild as HTMLElement
    expect(outer.hasAttribute('inert')).toBe(true)
    expect(outer.getAttribute('aria-hidden')).toBe('true')
    rerender(
      <Collapse open>
        <button>inside</button>
      </Collapse>,
    )
    expect(outer.hasAttribute('inert')).toBe(false)
    expect(inner.className).toContain('overflow-hidden')
    act(() => vi.advanceTimersByTime(COLLAPSE_UNCLIP_MS))
    expect(inner.className).not.toContain('overflow-hidden')
    rerender(
      <Collapse open={false}>
        <button>inside</button>
      </Collapse>,
    )
    expect(inner.className).toContain('overflow-hidden')
  })

  it('Disclosure starts closed and announces its state', async () => {
    render(
      <Disclosure title="Nâng cao" hint="Màu số sát thương">
        <span>body</span>
      </Disclosure>,
    )
    const button = screen.getByRole('button', { name: /Nâng cao/ })
    expect(button.getAttribute('aria-expanded')).toBe('false')
    await userEvent.click(button)
    expect(button.getAttribute('aria-expanded')).toBe('true')
  })
})

describe('ConfirmDialog', () => {
  it('focuses "Huỷ" first and cancels on Escape', async () => {
    const cancel = vi.fn()
    const confirm = vi.fn()
    render(<ConfirmDialog open title="Đăng xuất" body="Overlay và voice sẽ dừng." confirmLabel="Đăng xuất" danger onConfirm={confirm} onCancel={cancel} />)
    expect(document.activeElement?.textContent).toBe('Huỷ')
    await userEvent.keyboard('{Escape}')
    expect(cancel).toHaveBeenCalledOnce()
    expect(confirm).not.toHaveBeenCalled()
  })
})

describe('Sidebar', () => {
  it('toggles with Ctrl+B and names its trigger by state', async () => {
    const { SidebarProvider, Sidebar, SidebarInset, SidebarTrigger } = await import('./sidebar')
    const { container } = render(
      <SidebarProvider>
        <Sidebar variant="inset">nav</Sidebar>
        <SidebarInset>
          <SidebarTrigger />
        </SidebarInset>
      </SidebarProvider>,
    )
    const provider = container.firstChild as HTMLElement
    expect(provider.dataset.state).toBe('expanded')
    expect(tooltipOf(screen.getByRole('button', { name: 'Thu gọn thanh bên' }))).toBe('Thu gọn thanh bên (Ctrl+B)')
    fireEvent.keyDown(window, { key: 'b', ctrlKey: true })
    expect(provider.dataset.state).toBe('collapsed')
    expect(tooltipOf(screen.getByRole('button', { name: 'Mở thanh bên' }))).toBe('Mở thanh bên (Ctrl+B)')
    vi.useRealTimers()
    await userEvent.click(screen.getByRole('button', { name: 'Mở thanh bên' }))
    expect(provider.dataset.state).toBe('expanded')
  })
})

describe('Tooltip and hover', () => {
  function HoverButton() {
    const { props } = usePointerHover()
    return (
      <Tooltip label="Đóng xuống khay">
        <button type="button" aria-label="Đóng" {...props} />
      </Tooltip>
    )
  }
  const hide = (state: 'hidden' | 'visible') => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state })
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'))
    })
  }
  afterEach(() => {
    delete (document as { visibilityState?: string }).visibilityState
  })

  it('shows only after the pointer rests, and goes with the pointer or a press', () => {
    vi.useFakeTimers()
    render(<HoverButton />)
    const button = screen.getByRole('button', { name: 'Đóng' })
    fireEvent.pointerEnter(button)
    act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS - 50))
    expect(screen.queryByRole('tooltip')).toBeNull()
    fireEvent.pointerLeave(button)
    act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS))
    expect(screen.queryByRole('tooltip')).toBeNull()

    fireEvent.pointerEnter(button)
    act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS))
    expect(screen.getByRole('tooltip').textContent).toBe('Đóng xuống khay')
    fireEvent.pointerDown(button)
    expect(screen.queryByRole('tooltip')).toBeNull()
  })

  it.each([
    ['the window is hidden', () => hide('hidden')],
    ['the window loses focus', () => act(() => void window.dispatchEvent(new Event('blur')))],
  ])('leaves no tooltip and no hover behind when %s under the pointer', (_, goAway) => {
    vi.useFakeTimers()
    render(<HoverButton />)
    const button = screen.getByRole('button', { name: 'Đóng' })
    fireEvent.pointerEnter(button)
    act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS))
    expect(button.dataset.hover).toBe('true')
    expect(screen.getByRole('tooltip')).toBeTruthy()

    goAway()
    hide('visible')
    expect(button.dataset.hover).toBeUndefined()
    expect(screen.queryByRole('tooltip')).toBeNull()
  })
})
