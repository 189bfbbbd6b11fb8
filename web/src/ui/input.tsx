import type { ComponentProps } from 'react'
import { cn } from './cn'

const field =
  'w-full rounded-[14px] border-2 border-transparent bg-panel-2 px-3 text-sm text-bone ' +
  'placeholder:text-faint hover:border-line focus:border-line-2 aria-invalid:border-danger ' +
  'transition-colors disabled:pointer-events-none disabled:opacity-55 select-text'

export function Input({ className, type = 'text', ...props }: ComponentProps<'input'>) {
  return <input type={type} className={cn(field, 'h-10', className)} {...props} />
}

export function TextArea({ className, ...props }: ComponentProps<'textarea'>) {
  return <textarea className={cn(field, 'min-h-20 resize-none py-2.5', className)} {...props} />
}
