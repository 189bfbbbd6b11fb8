import { cn } from './cn'

export interface SwitchProps {
  checked: boolean
  onCheckedChange: (checked: boolean) => void
  label?: string
  disabled?: boolean
  className?: string
}

/** An on/off switch that says "Bật" or "Tắt" instead of drawing a knob. */
export function Switch({ checked, onCheckedChange, label, disabled, className }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => onCheckedChange(!checked)}
      className={cn(
        'inline-flex h-8 min-w-14 items-center justify-center rounded-full border-2 px-3 text-xs font-bold uppercase',
        'transition-colors duration-200 disabled:pointer-events-none disabled:opacity-55',
        checked ? 'border-sage/60 bg-sage/15 text-sage' : 'border-line text-mute',
        className,
      )}
    >
      {checked ? 'Bật' : 'Tắt'}
    </button>
  )
}
