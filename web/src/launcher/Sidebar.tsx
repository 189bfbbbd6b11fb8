// The launcher's sidebar: brand, page list, the foot entries and the user chip.

import { ChevronsUpDown } from 'lucide-react'
import { useEffect, useState } from 'react'
import { getVersion } from '../ipc/shell'
import type { UpdateInfo, User } from '../ipc/types'
import { Icon, type IconName } from '../lib/icons'
import { SquareAvatar } from '../ui/bits'
import { cn } from '../ui/cn'
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '../ui/menu'
import {
  SidebarContent,
  SidebarFooter,
  SidebarGroup,
  SidebarGroupContent,
  SidebarGroupLabel,
  SidebarHeader,
  SidebarMenu,
  SidebarMenuButton,
  SidebarMenuItem,
  Sidebar as SidebarPanel,
} from '../ui/sidebar'
import { pageGroups, pages, type PageId } from './pages'
import { Isolate } from '../ui/isolate'

export interface SidebarProps {
  page: PageId
  onSelect: (page: PageId) => void
  user: User | null
  update: UpdateInfo | null
  onUpdate: () => void
  onReport: () => void
  onOpenWeb: () => void
  onSignOut: () => void
}

function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null)
  useEffect(() => {
    let gone = false
    getVersion()
      .then((v) => {
        if (!gone) setVersion(v)
      })
      .catch(() => {})
    return () => {
      gone = true
    }
  }, [])
  return version
}

// In a short window (the launcher is at least 600 px high) the entries, group labels and spacing
// close up, so that the whole list and its foot fit without scrolling, an update entry included.
const SHORT_ENTRY = '[@media(max-height:700px)]:h-7'
const SHORT_GROUP = '[@media(max-height:700px)]:py-1'

function Entry({
  icon,
  label,
  active = false,
  amberIcon = active,
  className,
  onClick,
}: {
  icon: IconName
  label: string
  active?: boolean
  amberIcon?: boolean
  className?: string
  onClick: () => void
}) {
  return (
    <SidebarMenuItem>
      <SidebarMenuButton isActive={active} aria-current={active ? 'page' : undefined} className={cn(SHORT_ENTRY, className)} onClick={onClick}>
        <Icon name={icon} size={16} className={cn(amberIcon && 'text-amber')} />
        <span>{label}</span>
      </SidebarMenuButton>
    </SidebarMenuItem>
  )
}

export function Sidebar({ page, onSelect, user, update, onUpdate, onReport, onOpenWeb, onSignOut }: SidebarProps) {
  const version = useAppVersion()
  return (
    <SidebarPanel>
      <SidebarHeader data-drag-region className="flex-row items-center gap-2.5 px-4 pt-4 pb-3 [@media(max-height:700px)]:pt-3 [@media(max-height:700px)]:pb-2">
        <img src="/brand/logo-round.png" alt="" draggable={false} className="size-8 shrink-0" />
        <div className="min-w-0">
          <div className="font-display text-[15px] leading-tight font-bold text-bone">Orvane</div>
          <div className="text-xs text-faint">The Isle Evrima</div>
        </div>
      </SidebarHeader>

      <SidebarContent>
        {pageGroups.map((group) => (
          <SidebarGroup key={group} className={SHORT_GROUP}>
            <SidebarGroupLabel className="[@media(max-height:700px)]:h-6">{group}</SidebarGroupLabel>
            <SidebarGroupContent>
              <SidebarMenu>
                {pages
                  .filter((p) => p.group === group)
                  .map((p) => (
                    <Entry key={p.id} icon={p.icon} label={p.label} active={p.id === page} onClick={() => onSelect(p.id)} />
                  ))}
              </SidebarMenu>
            </SidebarGroupContent>
          </SidebarGroup>
        ))}

        <SidebarGroup className={cn('mt-auto', SHORT_GROUP)}>
          <SidebarGroupContent>
            <SidebarMenu>
              {update?.available && (
                <Entry
                  icon="download"
                  label={`Cập nhật lên v${update.version ?? ''}`}
                  amberIcon
                  className="text-amber hover:text-amber-hi"
                  onClick={onUpdate}
                />
              )}
              <Entry icon="warning" label="Báo lỗi" onClick={onReport} />
              <Entry icon="user" label="Tài khoản" active={page === 'account'} amberIcon={false} onClick={() => onSelect('account')} />
              <Entry icon="sliders" label="Cài đặt" active={page === 'settings'} onClick={() => onSelect('settings')} />
              <Entry icon="globe" label="Trang web Orvane" onClick={onOpenWeb} />
            </SidebarMenu>
          </SidebarGroupContent>
        </SidebarGroup>
      </SidebarContent>

      <SidebarFooter>
        <SidebarMenu>
          <SidebarMenuItem>
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <SidebarMenuButton size="lg" className="gap-2 data-[state=open]:bg-sidebar-accent">
                  <SquareAvatar src={user?.avatar} />
                  {/* The version sits on the name's line, so the steam id has its line to itself. */}
                  <span className="grid min-w-0 flex-1 leading-tight">
                    <span className="flex min-w-0 items-baseline gap-1.5">
                      <span data-user-name className="max-w-full shrink-0 truncate font-semibold text-bone">
                        <Isolate>{user?.name ?? 'Đang tải…'}</Isolate>
                      </span>
                      {/* The name comes first: the version gives way to it where the line is short. */}
                      {version && <span className="ml-auto min-w-0 truncate text-[11px] text-faint">{`v${version}`}</span>}
                    </span>
                    <span className="tnum truncate text-xs text-faint">{user?.steamId ?? ''}</span>
                  </span>
                  <ChevronsUpDown size={15} aria-hidden="true" className="shrink-0 text-faint" />
                </SidebarMenuButton>
              </DropdownMenuTrigger>
              <DropdownMenuContent side="right" align="end" className="w-60">
                <DropdownMenuLabel className="flex items-center gap-2 px-2">
                  <SquareAvatar src={user?.avatar} className="size-7" />
                  <span className="grid min-w-0 leading-tight">
                    <span className="truncate font-semibold text-bone">
                      <Isolate>{user?.name ?? 'Đang tải…'}</Isolate>
                    </span>
                    <span className="truncate text-[11px] text-faint tnum">{`Steam · ${user?.steamId ?? ''}`}</span>
                  </span>
                </DropdownMenuLabel>
                <DropdownMenuSeparator />
                <DropdownMenuItem onSelect={() => onSelect('account')}>
                  <Icon name="user" size={16} />
                  Tài khoản
                </DropdownMenuItem>
                <DropdownMenuItem onSelect={onOpenWeb}>
                  <Icon name="external" size={16} />
                  Mở trang web
                </DropdownMenuItem>
                <DropdownMenuSeparator />
                <DropdownMenuItem variant="destructive" onSelect={onSignOut}>
                  <Icon name="logout" size={16} />
                  Đăng xuất
                </DropdownMenuItem>
              </DropdownMenuContent>
            </DropdownMenu>
          </SidebarMenuItem>
        </SidebarMenu>
      </SidebarFooter>
    </SidebarPanel>
  )
}
