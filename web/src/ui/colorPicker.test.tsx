import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useState } from 'react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { ColorPicker, colorPresets, popoverPlace } from './colorPicker'

afterEach(cleanup)

/** A picker that holds its own value, as a settings editor does, recording each change. */
function Held({ initial, changes }: { initial: string; changes: string[] }) {
  const [value, setValue] = useState(initial)
  return (
    <>
      <ColorPicker
        label="Màu Thường"
        value={value}
        onChange={(v) => {
          changes.push(v)
          setValue(v)
        }}
      />
      <button type="button" onClick={() => setValue('#2c6460')}>
        từ nơi khác
      </button>
    </>
  )
}

async function openPicker(initial = '#d9bb72') {
  const changes: string[] = []
  const u = userEvent.setup()
  render(<Held initial={initial} changes={changes} />)
  await u.click(screen.getByRole('button', { name: `Màu Thường: ${initial}` }))
  return { u, changes, dialog: screen.getByRole('dialog', { name: 'Bảng chọn màu' }) }
}

/** Gives an element a layout box, which the test DOM lacks. */
function box(el: Element, width: number, height: number) {
  vi.spyOn(el, 'getBoundingClientRect').mockReturnValue({ left: 0, top: 0, width, height, right: width, bottom: height, x: 0, y: 0 } as DOMRect)
}

describe('ColorPicker', () => {
  it('shows the value on its trigger and marks the matching preset, case aside', async () => {
    const { dialog, u, changes } = await openPicker('#D9CFB4')
    expect(screen.getByRole('button', { name: 'Màu Thường: #D9CFB4', hidden: true }).textContent).toContain('#D9CFB4')
    const presets = within(dialog).getAllByRole('button', { name: /^Chọn #/ })
    expect(presets.map((b) => b.getAttribute('aria-label')!.slice(5))).toEqual(colorPresets)
    expect(presets.filter((b) => b.getAttribute('aria-pressed') === 'true').map((b) => b.getAttribute('aria-label'))).toEqual(['Chọn #d9cfb4'])
    await u.click(within(dialog).getByRole('button', { name: 'Chọn #45887f' }))
    expect(changes).toEqual(['#45887f'])
    expect((within(dialog).getByRole('textbox', { name: 'Mã màu hex' }) as HTMLInputElement).value).toBe('#45887f')
  })

  it('takes a typed code once it reads as a colour and keeps the typed text until the field is left', async () => {
    const { dialog, u, changes } = await openPicker('#d9bb72')
    const field = within(dialog).getByRole('textbox', { name: 'Mã màu hex' }) as HTMLInputElement
    await u.clear(field)
    await u.type(field, 'ABC')
    expect(changes).toEqual(['#aabbcc'])
    expect(field.value).toBe('ABC')
    expect(screen.getByRole('button', { name: 'Màu Thường: #aabbcc', hidden: true })).toBeTruthy()

    await u.clear(field)
    await u.type(field, '#12')
    expect(changes).toEqual(['#aabbcc'])
    expect(field.value).toBe('#12')
    fireEvent.blur(field)
    expect(field.value).toBe('#aabbcc')
  })

  it('drops the typed text when the colour is set from elsewhere', async () => {
    const { dialog, u } = await openPicker('#d9bb72')
    const field = within(dialog).getByRole('textbox', { name: 'Mã màu hex' }) as HTMLInputElement
    await u.clear(field)
    await u.type(field, '#12')
    act(() => screen.getByRole('button', { name: 'từ nơi khác', hidden: true }).click())
    expect(field.value).toBe('#2c6460')
  })

  it('keeps the hue through black: the strip then moves only its own hue', async () => {
    const { dialog, u, changes } = await openPicker('#bd5a2e')
    await u.click(within(dialog).getByRole('tab', { name: 'Tự chọn' }))
    const area = within(dialog).getByRole('slider', { name: 'Độ đậm và độ sáng' })
    const strip = within(dialog).getByRole('slider', { name: 'Sắc độ' })
    box(area, 200, 132)
    box(strip, 200, 14)

    // Dragged past the bottom edge: value 0, whatever the saturation.
    fireEvent.pointerDown(area, { clientX: 150, clientY: 500, buttons: 1, pointerId: 1 })
    expect(changes.at(-1)).toBe('#000000')
    fireEvent.pointerDown(strip, { clientX: 100, clientY: 7, buttons: 1, pointerId: 1 })
    expect(changes.at(-1)).toBe('#000000')
    expect(strip.getAttribute('aria-valuenow')).toBe('180')

    // Raising the value again shows the hue the strip chose, at the area's saturation.
    area.focus()
    for (let i = 0; i < 10; i++) await u.keyboard('{Shift>}{ArrowUp}{/Shift}')
    expect(changes.at(-1)).toBe('#40ffff')
  })

  it('moves by a fiftieth per arrow key, a tenth with Shift, and wraps the hue', async () => {
    const { dialog, u, changes } = await openPicker('#ff0000')
    await u.click(within(dialog).getByRole('tab', { name: 'Tự chọn' }))
    const strip = within(dialog).getByRole('slider', { name: 'Sắc độ' })
    strip.focus()
    await u.keyboard('{ArrowLeft}')
    expect(strip.getAttribute('aria-valuenow')).toBe('353')
    await u.keyboard('{Shift>}{ArrowRight}{/Shift}')
    expect(strip.getAttribute('aria-valuenow')).toBe('29')
    const area = within(dialog).getByRole('slider', { name: 'Độ đậm và độ sáng' })
    area.focus()
    await u.keyboard('{ArrowLeft}{ArrowLeft}')
    expect(area.getAttribute('aria-valuenow')).toBe('96')
    // Up at full value stays at full value.
    await u.keyboard('{ArrowUp}')
    expect(changes.at(-1)).toBe(changes.at(-2))
  })

  it('does not open while disabled', async () => {
    const u = userEvent.setup()
    render(<ColorPicker label="Màu" value="#ffffff" disabled onChange={() => {}} />)
    await u.click(screen.getByRole('button', { name: 'Màu: #ffffff' }))
    expect(screen.queryByRole('dialog')).toBeNull()
  })
})

describe('popoverPlace', () => {
  const viewport = { width: 1000, height: 700 }
  it.each([
    ['under the trigger', { left: 100, bottom: 200 }, 300, null, { left: 100, top: 208, width: 248 }],
    ['kept off the right edge', { left: 900, bottom: 200 }, 300, null, { left: 740, top: 208, width: 248 }],
    ['kept off the left edge', { left: 2, bottom: 200 }, 300, null, { left: 12, top: 208, width: 248 }],
    ['lifted off the bottom edge', { left: 100, bottom: 600 }, 300, null, { left: 100, top: 388, width: 248 }],
    ['never over the page header', { left: 100, bottom: 120 }, 650, 44, { left: 100, top: 52, width: 248 }],
    ['12 px from the top without a header', { left: 100, bottom: 120 }, 690, null, { left: 100, top: 12, width: 248 }],
  ])('%s', (_, trigger, height, header, expected) => {
    expect(popoverPlace(trigger, { height }, viewport, header)).toEqual(expected)
  })

  it('narrows to the viewport less the margins', () => {
    expect(popoverPlace({ left: 0, bottom: 10 }, { height: 100 }, { width: 200, height: 700 }, null)).toEqual({ left: 12, top: 18, width: 176 })
  })
})
