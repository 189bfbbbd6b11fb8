import * as SelectPrimitive from '@radix-ui/react-select'
import { ChevronsUpDown } from 'lucide-react'
import type { ComponentProps } from 'react'
import { cn } from './cn'

export const Select = SelectPrimitive.Root
export const SelectGroup = SelectPrimitive.Group

export function SelectValue(props: ComponentProps<typeof SelectPrimitive.Value>) {
  return <SelectPrimitive.Value {...props} />
}

export function SelectTrigger({ className, children, onPointerEnter, ...props }: ComponentProps<typeof SelectPrimitive.Trigger>) {
  return (
    <SelectPrimitive.Trigger
      className={cn(
        'flex h-10 w-full items-center justify-between gap-2 rounded-[14px] border-2 border-transparent bg-panel-2 px-3 text-sm text-bone',
        'transition-colors hover:border-line data-[state=open]:border-line-2 disabled:pointer-events-none disabled:opacity-55',
        'data-[placeholder]:text-faint [&>span]:min-w-0 [&>span]:truncate',
        className,
      )}
      // The value may be cut with an ellipsis; the tooltip repeats it whole.
      onPointerEnter={(e) => {
        const value = e.currentTarget.querySelector('span')
        e.currentTarget.title = value?.textContent ?? ''
        onPointerEnter?.(e)
      }}
      {...props}
    >
      {children}
      <SelectPrimitive.Icon asChild>
        <ChevronsUpDown size={15} strokeWidth={1.8} aria-hidden="true" className="shrink-0 text-faint" />
      </SelectPrimitive.Icon>
    </SelectPrimitive.Trigger>
  )
}

export function SelectContent({ className, children, ...props }: ComponentProps<typeof SelectPrimitive.Content>) {
  return (
    <SelectPrimitive.Portal>
      <SelectPrimitive.Content
        position="popper"
        sideOffset={8}
        collisionPadding={12}
        className={cn(
          'o-popover relative z-50 w-[var(--radix-select-trigger-width)] overflow-hidden rounded-[14px] border-2 border-line-2 bg-ink-2',
          'max-h-[min(340px,70vh,var(--radix-select-content-available-height))] shadow-[0_18px_40px_rgba(0,0,0,0.55)]',
          className,
        )}
        {...props}
      >
        <SelectPrimitive.Viewport className="p-1">{children}</SelectPrimitive.Viewport>
      </SelectPrimitive.Content>
    </SelectPrimitive.Portal>
  )
}

export function SelectItem({ className, children, ...props }: ComponentProps<typeof SelectPrimitive.Item>) {
  return (
    <SelectPrimitive.Item
      className={cn(
        'flex min-h-9 cursor-default items-center rounded-[10px] px-3 text-sm text-bone outline-none select-none',
        'data-[state=checked]:bg-panel data-[highlighted]:bg-panel-2',
        'data-[disabled]:pointer-events-none data-[disabled]:opacity-55',
        className,
      )}
      {...props}
    >
      <SelectPrimitive.ItemText>{children}</SelectPrimitive.ItemText>
    </SelectPrimitive.Item>
  )
}

export interface Option<V extends string = string> {
  value: V
  label: string
}

export interface SelectFieldProps<V extends string> {
  value: V
  options: Option<V>[]
  onChange: (value: V) => void
  label: string
}

export function SelectField<V extends string>({ value, options, onChange, label }: SelectFieldProps<V>) {
  return (
    <Select value={value} onValueChange={(v) => onChange(v as V)}>
      <SelectTrigger aria-label={label} className="w-64">
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        {options.map((o) => (
          <SelectItem key={o.value} value={o.value}>
            {o.label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  )
}
