import { meterNumber, meterPercent } from '../lib/format'
import { Icon, type IconName } from '../lib/icons'
import { cn } from './cn'

export interface MeterProps {
  label: string
  icon?: IconName
  /** [current, maximum] */
  value: [number, number]
  /** A CSS colour for the icon and the fill. */
  color: string
  /** Show the fraction as a percentage instead of "current / max". */
  percent?: boolean
  /** The colour of the percentage text (bone by default). */
  text?: string
  className?: string
}

export function meterFraction([current, max]: [number, number]): number {
  if (!(max > 0)) return 0
  return Math.min(1, Math.max(0, current / max))
}

export function Meter({ label, icon, value, color, percent, text, className }: MeterProps) {
  const fraction = meterFraction(value)
  return (
    <div className={cn('flex flex-col gap-1.5', className)}>
      <div className="flex items-center gap-1.5 text-xs">
        {icon && <Icon name={icon} size={13} style={{ color }} />}
        <span className="text-mute">{label}</span>
        <span className="tnum ml-auto font-semibold">
          {percent ? (
            <span style={{ color: text ?? 'var(--color-bone)' }}>{meterPercent(fraction)}</span>
          ) : (
            <>
              {meterNumber(value[0])}
              <span className="text-faint"> / {meterNumber(value[1])}</span>
            </>
          )}
        </span>
      </div>
      <div
        role="meter"
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={Math.round(value[1])}
        aria-valuenow={Math.round(value[0])}
        className="h-1.5 overflow-hidden rounded-full bg-line"
      >
        <div
          className="h-full rounded-full transition-transform duration-500"
          style={{ background: color, transform: `translateX(-${(1 - fraction) * 100}%)` }}
        />
      </div>
    </div>
  )
}
