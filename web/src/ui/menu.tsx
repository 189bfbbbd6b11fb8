// Dropdown and context menus.

import * as ContextMenuPrimitive from '@radix-ui/react-context-menu'
import * as DropdownMenuPrimitive from '@radix-ui/react-dropdown-menu'
import type { ComponentProps } from 'react'
import { cn } from './cn'

const content = 'o-popover overflow-hidden rounded-[14px] border-2 border-line-2 bg-panel-2 p-1 text-sm shadow-[0_18px_40px_rgba(0,0,0,0.55)]'
const item =
  'relative flex min-h-9 cursor-default items-center gap-2 rounded-[10px] px-3 text-mute outline-none select-none ' +
  'data-[disabled]:pointer-events-none data-[disabled]:opacity-55 [&_svg]:shrink-0'

export const DropdownMenu = DropdownMenuPrimitive.Root
export const DropdownMenuTrigger = DropdownMenuPrimitive.Trigger

export function DropdownMenuContent({ className, sideOffset = 8, ...props }: ComponentProps<typeof DropdownMenuPrimitive.Content>) {
  return (
    <DropdownMenuPrimitive.Portal>
      <DropdownMenuPrimitive.Content
        sideOffset={sideOffset}
        collisionPadding={12}
        className={cn(content, 'z-50 min-w-44', className)}
        {...props}
      />
    </DropdownMenuPrimitive.Portal>
  )
}

export function DropdownMenuItem({
  className,
  variant = 'default',
  ...props
}: ComponentProps<typeof DropdownMenuPrimitive.Item> & { variant?: 'default' | 'destructive' }) {
  return (
    <DropdownMenuPrimitive.Item
      data-variant={variant}
      className={cn(
        item,
        variant === 'destructive'
          ? 'text-danger-hi data-[highlighted]:bg-danger/15'
          : 'data-[highlighted]:bg-panel-2 data-[highlighted]:text-bone',
        className,
      )}
      {...props}
    />
  )
}

export function DropdownMenuLabel({ className, ...props }: ComponentProps<typeof DropdownMenuPrimitive.Label>) {
  return <DropdownMenuPrimitive.Label className={cn('px-3 py-2 text-sm', className)} {...props} />
}

export function DropdownMenuSeparator({ className, ...props }: ComponentProps<typeof DropdownMenuPrimitive.Separator>) {
  return <DropdownMenuPrimitive.Separator className={cn('-mx-1 my-1 h-px bg-line-2', className)} {...props} />
}

export const ContextMenu = ContextMenuPrimitive.Root
export const ContextMenuTrigger = ContextMenuPrimitive.Trigger

export function ContextMenuContent({
  className,
  container,
  ...props
}: ComponentProps<typeof ContextMenuPrimitive.Content> & { container?: HTMLElement | null }) {
  return (
    <ContextMenuPrimitive.Portal container={container}>
      <ContextMenuPrimitive.Content collisionPadding={12} className={cn(content, 'z-[60] min-w-36', className)} {...props} />
    </ContextMenuPrimitive.Portal>
  )
}

export function ContextMenuItem({ className, ...props }: ComponentProps<typeof ContextMenuPrimitive.Item>) {
  return (
    <ContextMenuPrimitive.Item
      className={cn(item, 'data-[highlighted]:bg-panel data-[highlighted]:text-bone', className)}
      {...props}
    />
  )
}
