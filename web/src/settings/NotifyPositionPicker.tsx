// Where the in-game notices stack: one of six spots at the top or bottom of the screen.

import { cn } from '../ui/cn'

export const notifyPositions = [
  { value: 'top-left', label: 'Trên trái' },
  { value: 'top-center', label: 'Trên giữa' },
  { value: 'top-right', label: 'Trên phải' },
  { value: 'bottom-left', label: 'Dưới trái' },
  { value: 'bottom-center', label: 'Dưới giữa' },
  { value: 'bottom-right', label: 'Dưới phải' },
] as const

/** The label of a notice position, or an empty text for any other value. */
export function notifyPositionLabel(value: string): string {
  return notifyPositions.find((p) => p.value === value)?.label ?? ''
}

export function NotifyPositionPicker({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  return (
    <div role="group" aria-label="Vị trí thông báo" className="grid grid-cols-3 gap-1.5">
      {notifyPositions.map((p) => {
        const on = p.value === value
        const [edge, side] = p.value.split('-')
        return (
          <button
            key={p.value}
            type="button"
            title={p.label}
            aria-label={p.label}
            aria-pressed={on}
            onClick={() => onChange(p.value)}
            className={cn(
              'relative h-7 w-10 rounded-[6px] border-2 bg-panel-2 transition-colors',
              on ? 'border-amber' : 'border-line hover:border-line-2',
            )}
          >
            <span
              aria-hidden="true"
              className={cn(
                'absolute h-1 w-3.5 rounded-full',
                on ? 'bg-amber' : 'bg-faint',
                edge === 'top' ? 'top-1' : 'bottom-1',
                side === 'left' ? 'left-1' : side === 'right' ? 'right-1' : 'left-1/2 -translate-x-1/2',
              )}
            />
          </button>
        )
      })}
    </div>
  )
}
