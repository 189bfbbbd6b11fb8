import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { TOOLTIP_DELAY_MS } from '../ui/tooltip'
import { SkinToolbar, TOOL_TIP_DELAY_MS } from './SkinToolbar'

afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

describe('SkinToolbar', () => {
  const noop = () => {}

  it.each([['Ngẫu nhiên (bỏ qua vùng đã khoá)'], ['Copy JSON'], ['Dán JSON'], ['Về màu mặc định của loài (bỏ qua vùng đã khoá)']])(
    'shows the tip of %s after 150 ms of rest, before the kit’s usual wait',
    (label) => {
      expect(TOOL_TIP_DELAY_MS).toBeLessThan(TOOLTIP_DELAY_MS)
      vi.useFakeTimers()
      render(<SkinToolbar onRandom={noop} onCopy={noop} onPaste={noop} onDefaults={noop} />)
      const button = screen.getByRole('button', { name: label })
      fireEvent.pointerEnter(button)
      act(() => vi.advanceTimersByTime(149))
      expect(screen.queryByRole('tooltip')).toBeNull()
      act(() => vi.advanceTimersByTime(1))
      expect(screen.getByRole('tooltip').textContent).toBe(label)
    },
  )
})
