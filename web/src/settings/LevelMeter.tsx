// The microphone level bar; in voice-activity mode also the threshold control,
// dragged or moved with the arrow keys.

import { useEffect, type KeyboardEvent, type PointerEvent } from 'react'
import { commands } from '../ipc/commands'
import { cn } from '../ui/cn'

export const METER_MIN = -70
export const METER_MAX = -20
const METER_SPAN = METER_MAX - METER_MIN

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v))

/** Where a level sits on the bar, 0 at −70 dB and 1 at −20 dB. */
export const meterFraction = (db: number) => clamp((db - METER_MIN) / METER_SPAN, 0, 1)

/** "−45 dB", with a true minus sign. */
export function dbText(db: number): string {
  return `${Math.round(db)} dB`.replace('-', '\u2212')
}

export interface LevelMeterProps {
  /** Microphone level in dB. */
  level: number
  threshold: number
  onThreshold: (db: number) => void
  showThreshold: boolean
}

// The host runs the microphone for a meter on screen; with none (unmounted, or its page hidden),
// push-to-talk lets the microphone sleep while the key is up.
function useMeterOnScreen() {
  useEffect(() => {
    let told = false
    const tell = (on: boolean) => {
      if (on === told) return
      told = on
      commands.setVoiceMeter(on).catch(() => {})
    }
    const follow = () => tell(document.visibilityState !== 'hidden')
    follow()
    document.addEventListener('visibilitychange', follow)
    return () => {
      document.removeEventListener('visibilitychange', follow)
      tell(false)
    }
  }, [])
}

export function LevelMeter({ level, threshold, onThreshold, showThreshold }: LevelMeterProps) {
  useMeterOnScreen()
  const shown = clamp(level, -90, 0)
  const lit = !showThreshold || shown >= threshold

  const fromPointer = (e: PointerEvent<HTMLDivElement>) => {
    const r = e.currentTarget.getBoundingClientRect()
    const f = r.width > 0 ? clamp((e.clientX - r.left) / r.width, 0, 1) : 0
    onThreshold(Math.round(METER_MIN + f * METER_SPAN))
  }
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const step = e.key === 'ArrowRight' || e.key === 'ArrowUp' ? 1 : e.key === 'ArrowLeft' || e.key === 'ArrowDown' ? -1 : 0
    if (!step) return
    e.preventDefault()
    onThreshold(clamp(Math.round(threshold) + step, METER_MIN, METER_MAX))
  }

  const control = showThreshold
    ? {
        role: 'slider',
        tabIndex: 0,
        'aria-label': 'Ngưỡng nhận giọng',
        'aria-valuemin': METER_MIN,
        'aria-valuemax': METER_MAX,
        'aria-valuenow': Math.round(threshold),
        onPointerDown: (e: PointerEvent<HTMLDivElement>) => {
          if (e.button !== 0) return
          e.currentTarget.setPointerCapture?.(e.pointerId)
          fromPointer(e)
        },
        onPointerMove: (e: PointerEvent<HTMLDivElement>) => {
          if (e.buttons & 1) fromPointer(e)
        },
        onKeyDown,
      }
    : { role: 'meter', 'aria-label': 'Mức micro', 'aria-valuemin': -90, 'aria-valuemax': 0, 'aria-valuenow': Math.round(shown) }

  return (
    <div className="flex w-80 items-center gap-3">
      <div
        {...control}
        className={cn(
          'relative h-3 flex-1 rounded-full bg-line-2 outline-none',
          showThreshold && 'cursor-pointer touch-none focus-visible:ring-2 focus-visible:ring-amber',
        )}
      >
        <div
          data-lit={lit || undefined}
          className={cn('h-full rounded-full transition-[width] duration-75', lit ? 'bg-sage' : 'bg-faint')}
          style={{ width: `${meterFraction(shown) * 100}%` }}
        />
        {showThreshold && (
          <span
            aria-hidden="true"
            data-threshold-mark=""
            className="absolute -top-1 -bottom-1 w-1.5 -translate-x-1/2 rounded-full bg-amber"
            style={{ left: `${meterFraction(threshold) * 100}%` }}
          />
        )}
      </div>
      <span className="tnum w-16 shrink-0 text-right text-sm font-semibold">{dbText(showThreshold ? threshold : shown)}</span>
    </div>
  )
}
