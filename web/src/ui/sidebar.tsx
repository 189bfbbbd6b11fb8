// The launcher's collapsible sidebar and the inset main area beside it.

import { Slot } from '@radix-ui/react-slot'
import { cva, type VariantProps } from 'class-variance-authority'
import { ChevronDown, PanelLeft } from 'lucide-react'
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ComponentProps, type CSSProperties } from 'react'
import { cn } from './cn'
import { Tooltip } from './tooltip'

interface SidebarState {
  open: boolean
  setOpen: (open: boolean) => void
  toggle: () => void
}

const SidebarContext = createContext<SidebarState | null>(null)

export function useSidebar(): SidebarState {
  const state = useContext(SidebarContext)
  if (!state) throw new Error('useSidebar must be used inside SidebarProvider')
  return state
}

export function SidebarProvider({
  defaultOpen = true,
  className,
  style,
  children,
  ...props
}: ComponentProps<'div'> & { defaultOpen?: boolean }) {
  const [open, setOpen] = useState(defaultOpen)
  const toggle = useCallback(() => setOpen((o) => !o), [])

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'b') {
        e.preventDefault()
        toggle()
      }
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [toggle])

  const value = useMemo(() => ({ open, setOpen, toggle }), [open, toggle])
  return (
    <SidebarContext.Provider value={value}>
      <div
        data-state={open ? 'expanded' : 'collapsed'}
        className={cn('group/sidebar flex h-full min-h-0 w-full', className)}
        style={{ '--sidebar-width': '15.5rem', ...style } as CSSProperties}
        {...props}
      >
        {children}
      </div>
    </SidebarContext.Provider>
  )
}

export function Sidebar({ className, children, ...props }: ComponentProps<'div'> & { variant?: 'inset' }) {
  const { open } = useSidebar()
  return (
    <div
      data-sidebar=""
      data-state={open ? 'expanded' : 'collapsed'}
      className={cn(
        'relative shrink-0 overflow-hidden bg-sidebar text-sidebar-foreground transition-[width] duration-200 ease-out',
        open ? 'w-[var(--sidebar-width)]' : 'w-0',
      )}
      {...props}
    >
      <div
        inert={!open}
        className={cn(
          'absolute inset-y-0 left-0 flex w-[var(--sidebar-width)] flex-col transition-transform duration-200 ease-out',
          !open && '-translate-x-full',
          className,
        )}
      >
        {children}
      </div>
    </div>
  )
}

export function SidebarInset({ className, ...props }: ComponentProps<'main'>) {
  return (
    <main
      className={cn(
        'relative m-2 flex min-h-0 min-w-0 flex-1 flex-col overflow-hidden rounded-[14px] border border-line bg-background',
        'shadow-[0_1px_3px_rgba(0,0,0,0.25)] transition-[margin] duration-200 group-data-[state=expanded]/sidebar:ml-0',
        className,
      )}
      {...props}
    />
  )
}

export function SidebarTrigger({ className, onClick, ...props }: ComponentProps<'button'>) {
  const { open, toggle } = useSidebar()
  const label = open ? 'Thu gọn thanh bên' : 'Mở thanh bên'
  return (
    <Tooltip label={`${label} (Ctrl+B)`}>
      <button
        type="button"
        aria-label={label}
        onClick={(e) => {
          onClick?.(e)
          toggle()
        }}
        className={cn('inline-flex size-7 items-center justify-center rounded-md text-mute transition-colors hover:bg-panel-2 hover:text-bone', className)}
        {...props}
      >
        <PanelLeft size={16} aria-hidden="true" />
      </button>
    </Tooltip>
  )
}

export function SidebarHeader({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('flex flex-col gap-2 p-3', className)} {...props} />
}

/**
 * The sidebar's scrolling middle. It shows no scroll bar; while entries lie below its bottom
 * edge, a fade with an arrow there says that it scrolls.
 */
export function SidebarContent({ className, children, ...props }: ComponentProps<'div'>) {
  const box = useRef<HTMLDivElement>(null)
  const [below, setBelow] = useState(false)
  useEffect(() => {
    const el = box.current
    if (!el) return
    const check = () => setBelow(el.scrollTop + el.clientHeight < el.scrollHeight - 2)
    check()
    el.addEventListener('scroll', check, { passive: true })
    const watch = typeof ResizeObserver === 'function' ? new ResizeObserver(check) : null
    watch?.observe(el)
    for (const child of el.children) watch?.observe(child)
    return () => {
      el.removeEventListener('scroll', check)
      watch?.disconnect()
    }
  }, [])
  return (
    <div ref={box} className={cn('no-scrollbar flex min-h-0 flex-1 flex-col gap-2 overflow-auto', className)} {...props}>
      {children}
      {below && (
        <button
          type="button"
          aria-label="Cuộn xuống"
          data-more-below
          className="sticky bottom-0 -mt-10 flex h-10 shrink-0 items-end justify-center bg-gradient-to-t from-sidebar via-sidebar/85 to-transparent pb-1 text-faint hover:text-bone"
          onClick={() => box.current?.scrollBy({ top: box.current.clientHeight / 2, behavior: 'smooth' })}
        >
          <ChevronDown size={16} aria-hidden="true" />
        </button>
      )}
    </div>
  )
}

export function SidebarFooter({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('flex flex-col gap-2 p-3', className)} {...props} />
}

export function SidebarGroup({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('flex w-full flex-col px-3 py-1.5', className)} {...props} />
}

export function SidebarGroupLabel({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('kicker flex h-8 items-center px-2', className)} {...props} />
}

export function SidebarGroupContent({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('w-full text-sm', className)} {...props} />
}

export function SidebarMenu({ className, ...props }: ComponentProps<'ul'>) {
  return <ul className={cn('m-0 flex list-none flex-col gap-1 p-0', className)} {...props} />
}

export function SidebarMenuItem({ className, ...props }: ComponentProps<'li'>) {
  return <li className={cn('relative', className)} {...props} />
}

// A hovered entry only lightens (half the accent): the page the player is on must still stand out
// from the one under the pointer.
export const sidebarMenuButtonVariants = cva(
  'flex w-full items-center gap-2 overflow-hidden rounded-[10px] px-2 text-left text-sm transition-colors ' +
    'hover:bg-sidebar-accent/50 hover:text-sidebar-accent-foreground data-[active=true]:bg-sidebar-accent ' +
    'data-[active=true]:font-medium data-[active=true]:text-sidebar-accent-foreground [&>span:last-child]:truncate [&_svg]:shrink-0',
  {
    variants: { size: { default: 'h-8', sm: 'h-7 text-xs', lg: 'h-12' } },
    defaultVariants: { size: 'default' },
  },
)

export function SidebarMenuButton({
  asChild = false,
  isActive = false,
  size,
  className,
  ...props
}: ComponentProps<'button'> & VariantProps<typeof sidebarMenuButtonVariants> & { asChild?: boolean; isActive?: boolean }) {
  const Comp = asChild ? Slot : 'button'
  return (
    <Comp
      data-active={isActive}
      className={cn(sidebarMenuButtonVariants({ size }), className)}
      {...(asChild ? {} : { type: 'button' as const })}
      {...props}
    />
  )
}
