import { Slot } from '@radix-ui/react-slot'
import { cva, type VariantProps } from 'class-variance-authority'
import type { ComponentProps } from 'react'
import { cn } from './cn'

export const buttonVariants = cva(
  'inline-flex shrink-0 items-center justify-center gap-2 rounded-[14px] border-2 text-sm font-semibold whitespace-nowrap ' +
    'transition-[color,background-color,border-color,transform] duration-200 active:scale-[0.98] ' +
    'disabled:pointer-events-none disabled:opacity-55 aria-busy:pointer-events-none aria-busy:opacity-55 ' +
    "[&_svg]:pointer-events-none [&_svg]:shrink-0",
  {
    variants: {
      variant: {
        amber: 'border-amber bg-amber text-[#11211b] hover:border-amber-hi hover:bg-amber-hi focus-visible:border-amber-hi focus-visible:bg-amber-hi',
        panel: 'border-line bg-panel-2 text-bone hover:border-line-2 hover:bg-[#203a30]',
        ghost: 'border-transparent bg-transparent text-mute hover:bg-panel-2 hover:text-bone',
        destructive: 'border-transparent bg-danger/15 text-danger-hi hover:bg-danger/25',
        outline: 'border-line bg-transparent text-bone hover:bg-panel-2',
      },
      size: {
        default: 'h-10 px-4',
        sm: 'h-9 px-3 text-[13px]',
        lg: 'h-11 px-6',
        icon: 'size-10',
      },
    },
    defaultVariants: { variant: 'panel', size: 'default' },
  },
)

export type ButtonProps = ComponentProps<'button'> & VariantProps<typeof buttonVariants> & { asChild?: boolean }

export function Button({ className, variant, size, asChild = false, type, ...props }: ButtonProps) {
  const Comp = asChild ? Slot : 'button'
  return (
    <Comp
      type={asChild ? type : (type ?? 'button')}
      className={cn(buttonVariants({ variant, size }), className)}
      {...props}
    />
  )
}
