// A colour field: a swatch button that opens a small panel of preset colours,
// a saturation/value area with a hue strip, and a hex code field.

import * as DialogPrimitive from '@radix-ui/react-dialog'
import { useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent, type RefObject } from 'react'
import { hexToHsv, hsvToHex, parseHexColor, type Hsv } from '../lib/color'
import { cn } from './cn'

export { hexToHsv, hsvToHex, parseHexColor } from '../lib/color'

export const colorPresets: readonly string[] = [
  '#f4efe0', '#d9cfb4', '#b8ab86', '#8f8566', '#5d5844', '#2a2822',
  '#ead7ae', '#d6b982', '#c19a5b', '#a07a3f', '#7c5c2e', '#51381c',
  '#f0b48a', '#d98250', '#bd5a2e', '#933f1f', '#6b2c17', '#40190d',
  '#d8e0a0', '#aac368', '#7e9f43', '#567a2f', '#34562a', '#1f3a22',
  '#b7d6d0', '#7bb4ab', '#45887f', '#2c6460', '#1d4547', '#112c30',
  '#e8c3bd', '#c98a86', '#a05c60', '#753f4a', '#4d2a37', '#2b1822',
]

export interface ColorPickerProps {
  id?: string
  /** A colour in the #rrggbb form. */
  value: string
  disabled?: boolean
  label?: string
  /** Receives the new colour in the #rrggbb form, lower case. */
  onChange: (value: string) => void
}

const POPOVER_WIDTH = 248
const EDGE = 12
const GAP = 8

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v))

/**
 * Where the panel goes: under the trigger's start, inside the viewport with a
 * margin, and never over the page header.
 */
export function popoverPlace(
  trigger: { left: number; bottom: number },
  size: { height: number },
  viewport: { width: number; height: number },
  headerBottom: number | null,
): { left: number; top: number; width: number } {
  const width = Math.min(POPOVER_WIDTH, viewport.width - 2 * EDGE)
  const minTop = headerBottom === null ? EDGE : Math.max(EDGE, headerBottom + GAP)
  const left = Math.max(EDGE, Math.min(trigger.left, viewport.width - EDGE - width))
  const top = Math.max(minTop, Math.min(trigger.bottom + GAP, viewport.height - EDGE - size.height))
  return { left, top, width }
}

function pageHeaderBottom(): number | null {
  const header = document.querySelector('[data-page-header]')
  return header ? header.getBoundingClientRect().bottom : null
}

export function ColorPicker({ id, value, disabled, label, onChange }: ColorPickerProps) {
  const [open, setOpen] = useState(false)
  const trigger = useRef<HTMLButtonElement>(null)
  const shown = value.toUpperCase()
  return (
    <DialogPrimitive.Root open={open} onOpenChange={setOpen}>
      <DialogPrimitive.Trigger asChild>
        <button
          ref={trigger}
          id={id}
          type="button"
          disabled={disabled}
          aria-label={label ? `${label}: ${value}` : undefined}
          className={cn(
            'flex h-10 w-full items-center gap-2.5 rounded-[14px] border-2 border-transparent bg-panel-2 px-2 text-left',
            'transition-colors hover:border-line data-[state=open]:border-line-2 disabled:pointer-events-none disabled:opacity-55',
          )}
        >
          <span aria-hidden="true" className="size-6 shrink-0 rounded-md ring-1 ring-black/40" style={{ background: value }} />
          <span className="truncate font-mono text-sm text-bone">{shown}</span>
        </button>
      </DialogPrimitive.Trigger>
      {open && <ColorPopover value={value} onChange={onChange} anchor={trigger} />}
    </DialogPrimitive.Root>
  )
}

function ColorPopover({
  value,
  onChange,
  anchor,
}: {
  value: string
  onChange: (value: string) => void
  anchor: RefObject<HTMLButtonElement | null>
}) {
  const content = useRef<HTMLDivElement>(null)
  const [place, setPlace] = useState<{ left: number; top: number; width: number } | null>(null)
  const [tab, setTab] = useState<'presets' | 'custom'>('presets')

  // The picker's own hue, saturation and value, so that the hue survives greys
  // and black; recomputed only when the colour changes to one this state does
  // not give.
  const [state, setState] = useState<{ hsv: Hsv; from: string }>(() => ({ hsv: hsvOf(value), from: value }))
  let hsv = state.hsv
  if (state.from !== value) {
    if (hsvToHex(hsv.h, hsv.s, hsv.v) !== value.toLowerCase()) hsv = hsvOf(value)
    setState({ hsv, from: value })
  }

  const [draft, setDraft] = useState<string | null>(null)
  // A colour set elsewhere (a preset, the surfaces, another window) shows at
  // once; the typed text stays only while it still reads as the colour.
  if (draft !== null && parseHexColor(draft) !== value.toLowerCase() && state.from !== value) setDraft(null)

  const set = (next: Hsv) => {
    const hex = hsvToHex(next.h, next.s, next.v)
    setState({ hsv: next, from: hex })
    setDraft(null)
    onChange(hex)
  }

  useLayoutEffect(() => {
    const measure = () => {
      const t = anchor.current?.getBoundingClientRect()
      if (!t) return
      const height = content.current?.getBoundingClientRect().height ?? 0
      setPlace(popoverPlace(t, { height }, { width: window.innerWidth, height: window.innerHeight }, pageHeaderBottom()))
    }
    measure()
    window.addEventListener('resize', measure)
    return () => window.removeEventListener('resize', measure)
  }, [anchor, tab])

  return (
    <DialogPrimitive.Portal>
      <DialogPrimitive.Content
        ref={content}
        aria-describedby={undefined}
        onOpenAutoFocus={(e) => e.preventDefault()}
        className="o-popover fixed z-50 flex flex-col gap-3 rounded-[14px] border-2 border-line-2 bg-ink-2 p-3 shadow-[0_18px_40px_rgba(0,0,0,0.55)]"
        style={place ? { left: place.left, top: place.top, width: place.width } : { left: -9999, top: 0, width: POPOVER_WIDTH }}
      >
        <DialogPrimitive.Title className="sr-only">Bảng chọn màu</DialogPrimitive.Title>
        <div role="tablist" aria-label="Cách chọn màu" className="grid grid-cols-2 gap-1 rounded-[12px] bg-black/25 p-1">
          {(
            [
              ['presets', 'Màu mẫu'],
              ['custom', 'Tự chọn'],
            ] as const
          ).map(([key, text]) => (
            <button
              key={key}
              type="button"
              role="tab"
              aria-selected={tab === key}
              onClick={() => setTab(key)}
              className={cn(
                'h-7 rounded-[9px] text-xs font-semibold transition-colors',
                tab === key ? 'bg-amber text-ink' : 'text-mute hover:text-bone',
              )}
            >
              {text}
            </button>
          ))}
        </div>
        {tab === 'presets' ? (
          <div role="tabpanel" aria-label="Màu mẫu" className="grid grid-cols-6 gap-1.5">
            {colorPresets.map((hex) => {
              const on = hex === value.toLowerCase()
              return (
                <button
                  key={hex}
                  type="button"
                  aria-label={`Chọn ${hex}`}
                  aria-pressed={on}
                  onClick={() => {
                    setDraft(null)
                    onChange(hex)
                  }}
                  className={cn('aspect-square rounded-md ring-1 ring-black/40 transition-transform hover:scale-110', on && 'ring-2 ring-amber')}
                  style={{ background: hex }}
                />
              )
            })}
          </div>
        ) : (
          <div role="tabpanel" aria-label="Tự chọn" className="flex flex-col gap-2.5">
            <ColorArea
              label="Độ đậm và độ sáng"
              className="h-[132px] rounded-[10px]"
              style={{
                backgroundColor: hsvToHex(hsv.h, 1, 1),
                backgroundImage: 'linear-gradient(to top,#000,transparent),linear-gradient(to right,#fff,transparent)',
              }}
              thumb={{ x: hsv.s, y: 1 - hsv.v, size: 14 }}
              valueNow={Math.round(hsv.s * 100)}
              onPick={(x, y) => set({ ...hsv, s: x, v: 1 - y })}
              onStep={(dx, dy) => set({ ...hsv, s: clamp(hsv.s + dx, 0, 1), v: clamp(hsv.v - dy, 0, 1) })}
            />
            <ColorArea
              label="Sắc độ"
              className="h-3.5 rounded-full"
              style={{ backgroundImage: 'linear-gradient(to right,#f00,#ff0,#0f0,#0ff,#00f,#f0f,#f00)' }}
              thumb={{ x: hsv.h / 360, y: 0.5, size: 16 }}
              valueNow={Math.round(hsv.h)}
              onPick={(x) => set({ ...hsv, h: x * 360 })}
              onStep={(dx) => set({ ...hsv, h: (((hsv.h + dx * 360) % 360) + 360) % 360 })}
            />
          </div>
        )}
        <label className="flex items-center gap-2 text-xs text-mute">
          Mã màu
          <input
            aria-label="Mã màu hex"
            maxLength={7}
            spellCheck={false}
            autoComplete="off"
            value={draft ?? value}
            onChange={(e) => {
              const text = e.target.value
              setDraft(text)
              const parsed = parseHexColor(text)
              if (parsed !== null && parsed !== value.toLowerCase()) onChange(parsed)
            }}
            onBlur={() => setDraft(null)}
            className="h-8 min-w-0 flex-1 rounded-[10px] border-2 border-transparent bg-panel-2 px-2 font-mono text-sm text-bone outline-none focus:border-line-2"
          />
        </label>
      </DialogPrimitive.Content>
    </DialogPrimitive.Portal>
  )
}

function hsvOf(value: string): Hsv {
  const hex = parseHexColor(value)
  return hex ? hexToHsv(hex) : { h: 0, s: 0, v: 0 }
}

const KEY_STEP = 0.02
const SHIFT_STEP = 0.1

/**
 * A focusable colour surface: pressing or dragging picks the point under the
 * pointer (clamped to the surface), arrow keys move by a fiftieth of it, by a
 * tenth with Shift.
 */
function ColorArea({
  label,
  className,
  style,
  thumb,
  valueNow,
  onPick,
  onStep,
}: {
  label: string
  className: string
  style: CSSProperties
  thumb: { x: number; y: number; size: number }
  valueNow: number
  onPick: (x: number, y: number) => void
  onStep: (dx: number, dy: number) => void
}) {
  const pick = (e: PointerEvent<HTMLDivElement>) => {
    const r = e.currentTarget.getBoundingClientRect()
    const x = r.width > 0 ? clamp((e.clientX - r.left) / r.width, 0, 1) : 0
    const y = r.height > 0 ? clamp((e.clientY - r.top) / r.height, 0, 1) : 0
    onPick(x, y)
  }
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const step = e.shiftKey ? SHIFT_STEP : KEY_STEP
    const move: Record<string, [number, number]> = {
      ArrowLeft: [-step, 0],
      ArrowRight: [step, 0],
      ArrowUp: [0, -step],
      ArrowDown: [0, step],
    }
    const d = move[e.key]
    if (!d) return
    e.preventDefault()
    onStep(d[0], d[1])
  }
  return (
    <div
      role="slider"
      tabIndex={0}
      aria-label={label}
      aria-valuenow={valueNow}
      className={cn('relative cursor-crosshair touch-none outline-none ring-1 ring-black/40 focus-visible:ring-2 focus-visible:ring-amber', className)}
      style={style}
      onPointerDown={(e) => {
        e.currentTarget.setPointerCapture?.(e.pointerId)
        pick(e)
      }}
      onPointerMove={(e) => {
        if (e.buttons !== 0) pick(e)
      }}
      onKeyDown={onKeyDown}
    >
      <span
        aria-hidden="true"
        className="pointer-events-none absolute -translate-x-1/2 -translate-y-1/2 rounded-full border-2 border-white shadow-[0_0_0_1px_rgba(0,0,0,0.5)]"
        style={{ left: `${thumb.x * 100}%`, top: `${thumb.y * 100}%`, width: thumb.size, height: thumb.size }}
      />
    </div>
  )
}
