import * as SliderPrimitive from '@radix-ui/react-slider'
import { useRef, useState, type PointerEvent } from 'react'
import { cn } from './cn'

const round6 = (v: number) => Math.round(v * 1e6) / 1e6

/**
 * The marks drawn on a slider: the given ones, or 25, 50 and 75 % of the range
 * snapped to the step grid; only those strictly inside the range, once each.
 */
export function sliderMarks(min: number, max: number, step: number, marks?: number[]): number[] {
  const range = max > min ? max - min : 1
  const raw =
    marks ??
    [0.25, 0.5, 0.75].map((f) => {
      const v = min + f * range
      return round6(Math.round((v - min) / step + 1e-9) * step) + min
    })
  const out: number[] = []
  for (const m of raw.map(round6)) {
    if (m > min && m < max && !out.includes(m)) out.push(m)
  }
  return out
}

export interface SliderProps {
  value: number | number[]
  onValueChange?: (value: number[]) => void
  onValueCommit?: (value: number[]) => void
  min?: number
  max?: number
  step?: number
  marks?: number[]
  format?: (value: number) => string
  disabled?: boolean
  className?: string
  'aria-label'?: string
}

const DRAG_SLOP = 2

export function Slider({
  value,
  onValueChange,
  onValueCommit,
  min = 0,
  max = 100,
  step = 1,
  marks,
  format,
  disabled,
  className,
  'aria-label': ariaLabel,
}: SliderProps) {
  const values = Array.isArray(value) ? value : [value]
  const [dragging, setDragging] = useState(false)
  const press = useRef<{ x: number; y: number } | null>(null)
  const span = max > min ? max - min : 1
  const pct = (v: number) => ((v - min) / span) * 100

  const onPointerDown = (e: PointerEvent<HTMLSpanElement>) => {
    if ((e.target as Element).closest('[role="slider"]')) {
      press.current = null
      setDragging(true)
    } else {
      press.current = { x: e.clientX, y: e.clientY }
    }
  }
  const onPointerMove = (e: PointerEvent<HTMLSpanElement>) => {
    const p = press.current
    if (p && Math.hypot(e.clientX - p.x, e.clientY - p.y) > DRAG_SLOP) {
      press.current = null
      setDragging(true)
    }
  }
  const end = () => {
    press.current = null
    setDragging(false)
  }

  const single = values.length === 1 && format !== undefined

  return (
    <SliderPrimitive.Root
      value={values}
      onValueChange={onValueChange}
      onValueCommit={onValueCommit}
      min={min}
      max={max}
      step={step}
      disabled={disabled}
      data-dragging={dragging ? '' : undefined}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={end}
      onPointerCancel={end}
      onLostPointerCapture={end}
      className={cn(
        'o-slider group relative flex h-5 w-full touch-none items-center select-none data-[disabled]:opacity-55',
        className,
      )}
    >
      <SliderPrimitive.Track className="relative h-2 grow overflow-hidden rounded-full bg-line-2">
        <SliderPrimitive.Range className="o-slider-range absolute h-full bg-amber" />
      </SliderPrimitive.Track>
      {sliderMarks(min, max, step, marks).map((m) => (
        <span
          key={m}
          aria-hidden="true"
          data-mark={m}
          className={cn(
            'pointer-events-none absolute top-1/2 size-1.5 -translate-x-1/2 -translate-y-1/2 rounded-full',
            pct(m) <= pct(values[values.length - 1]) ? 'bg-ink/45' : 'bg-faint/45',
          )}
          style={{ left: `${pct(m)}%` }}
        />
      ))}
      {values.map((_, i) => (
        <SliderPrimitive.Thumb
          key={i}
          aria-label={ariaLabel}
          className="block size-4 rounded-full border-4 border-amber bg-amber-hi"
        />
      ))}
      {single && !disabled && (
        <span
          aria-hidden="true"
          className={cn(
            'tnum pointer-events-none absolute bottom-full mb-1.5 flex h-[18px] max-w-[72px] -translate-x-1/2 items-center',
            'truncate rounded-md bg-line-2 px-1.5 text-xs text-bone opacity-0 transition-opacity',
            'group-hover:opacity-100 group-focus-within:opacity-100 group-data-[dragging]:opacity-100',
          )}
          style={{ left: `clamp(36px, ${pct(values[0])}%, calc(100% - 36px))` }}
        >
          {format(values[0])}
        </span>
      )}
    </SliderPrimitive.Root>
  )
}

export interface SliderFieldProps {
  value: number
  min: number
  max: number
  step?: number
  onChange: (value: number) => void
  format?: (value: number) => string
  label: string
  marks?: number[]
}

export function SliderField({ value, min, max, step = 1, onChange, format, label, marks }: SliderFieldProps) {
  return (
    <div className="flex w-80 items-center gap-3">
      <Slider
        aria-label={label}
        value={value}
        min={min}
        max={max}
        step={step}
        marks={marks}
        format={format}
        onValueChange={(v) => onChange(v[0])}
      />
      <span className="tnum w-14 shrink-0 text-right text-sm font-semibold">{format ? format(value) : value}</span>
    </div>
  )
}
