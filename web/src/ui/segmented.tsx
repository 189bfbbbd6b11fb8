import type { ReactNode } from 'react'
import { cn } from './cn'
import type { Option } from './select'

/** An option whose label may carry more than text (a count badge, for example). */
export interface SegmentedOption<V extends string> {
  value: V
  label: ReactNode
}

export interface SegmentedProps<V extends string> {
  label: string
  value: V
  options: SegmentedOption<V>[]
  onValueChange: (value: V) => void
  itemClassName?: string
  className?: string
}

/** Equal columns with an amber highlight that slides under the chosen option. */
export function Segmented<V extends string>({
  label,
  value,
  options,
  onValueChange,
  itemClassName,
  className,
}: SegmentedProps<V>) {
  const n = Math.max(1, options.length)
  const index = Math.max(0, options.findIndex((o) => o.value === value))
  return (
    <div
      role="group"
      aria-label={label}
      className={cn('relative grid rounded-[14px] bg-black/25 p-1 ring-1 ring-line', className)}
      style={{ gridTemplateColumns: `repeat(${n}, minmax(0, 1fr))` }}
    >
      <span
        aria-hidden="true"
        data-highlight=""
        className="absolute top-1 bottom-1 left-1 rounded-[10px] bg-amber transition-transform duration-300 ease-[cubic-bezier(.3,1.3,.5,1)]"
        style={{ width: `calc((100% - 0.5rem) / ${n})`, transform: `translateX(${index * 100}%)` }}
      />
      {options.map((o, i) => (
        <button
          key={o.value}
          type="button"
          aria-pressed={i === index && o.value === value}
          onClick={() => onValueChange(o.value)}
          className={cn(
            'relative z-10 h-8 truncate rounded-[10px] px-2 text-[13px] font-semibold transition-colors duration-200',
            i === index ? 'text-ink' : 'text-mute hover:text-bone',
            itemClassName,
          )}
        >
          {o.label}
        </button>
      ))}
    </div>
  )
}

export interface SegmentedFieldProps<V extends string> {
  value: V
  options: Option<V>[]
  onChange: (value: V) => void
  label?: string
}

export function SegmentedField<V extends string>({ value, options, onChange, label = 'Chọn' }: SegmentedFieldProps<V>) {
  return <Segmented label={label} value={value} options={options} onValueChange={onChange} itemClassName="px-3" />
}
