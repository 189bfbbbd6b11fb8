// Small pieces shared by the overlay's settings editors, in the launcher page
// and in the in-game menu alike.

import { useEffect, useState, type CSSProperties, type ReactNode } from 'react'
import { commands } from '../ipc/commands'
import type { OverlaySettings } from '../ipc/types'
import { Icon, type IconName } from '../lib/icons'
import { Button } from '../ui/button'
import { cn } from '../ui/cn'
import { SettingRow } from '../ui/collapse'
import { Switch } from '../ui/switch'
import { sameContent } from '../lib/same'

/** The keys of `keys` copied from `from` onto `onto`. */
export function pick<T extends object, K extends keyof T>(from: T, keys: readonly K[]): Pick<T, K> {
  const out = {} as Pick<T, K>
  for (const k of keys) out[k] = from[k]
  return out
}

/** Whether `a` and `b` agree on every key of `keys`. */
export function sameKeys<T extends object>(a: T, b: T, keys: readonly (keyof T)[]): boolean {
  return keys.every((k) => sameContent(a[k], b[k]))
}

// One request per page load, shared by every editor; a failed one is
// forgotten, so the next editor to mount asks again.
let overlayDefaults: OverlaySettings | null = null
let defaultsRequest: Promise<OverlaySettings> | null = null

/** Forgets the loaded defaults, as a fresh page load would. */
export function forgetOverlayDefaults(): void {
  overlayDefaults = null
  defaultsRequest = null
}

/** The overlay part of the host's default settings, or null until known. */
export function useOverlayDefaults(): OverlaySettings | null {
  const [value, setValue] = useState(overlayDefaults)
  useEffect(() => {
    if (overlayDefaults) {
      setValue(overlayDefaults)
      return
    }
    let live = true
    defaultsRequest ??= commands.defaultSettings().then(
      (s) => (overlayDefaults = s.overlay),
      (err: unknown) => {
        defaultsRequest = null
        throw err
      },
    )
    defaultsRequest.then(
      (v) => live && setValue(v),
      () => {},
    )
    return () => {
      live = false
    }
  }, [])
  return value
}

export function ResetDefaultsButton({ disabled, onClick }: { disabled: boolean; onClick: () => void }) {
  return (
    <Button variant="ghost" size="sm" disabled={disabled} onClick={onClick}>
      <Icon name="reset" size={15} />
      Về mặc định
    </Button>
  )
}

export interface PlacementRowProps {
  /** The block's display name. */
  name: string
  onPlace: () => void
  onReset: () => void
  isDefault: boolean
}

/** A setting row for a block's position on the game screen. */
export function PlacementRow({ name, onPlace, onReset, isDefault }: PlacementRowProps) {
  return (
    <SettingRow label="Vị trí" hint="Bấm nền hoặc Esc để xong">
      <Button variant="ghost" size="sm" aria-label={`Đưa ${name} về vị trí mặc định`} title="Về vị trí mặc định" disabled={isDefault} onClick={onReset}>
        <Icon name="reset" size={15} />
        Đặt lại
      </Button>
      <Button size="sm" aria-label={`Kéo ${name} để đặt`} onClick={onPlace}>
        <Icon name="move" size={15} />
        Kéo để đặt
      </Button>
    </SettingRow>
  )
}

export interface OptionTileProps {
  active: boolean
  label: string
  onClick: () => void
  preview: ReactNode
}

/** A choice with a small picture: amber border and caption while chosen. */
export function OptionTile({ active, label, onClick, preview }: OptionTileProps) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      className={cn(
        'flex w-28 shrink-0 flex-col items-center gap-1.5 rounded-[12px] border-2 bg-panel-2 p-1.5 transition-colors',
        active ? 'border-amber' : 'border-transparent hover:border-line-2',
      )}
    >
      <span className="relative flex h-16 w-full items-center justify-center overflow-hidden rounded-[8px] bg-black/25">{preview}</span>
      <span className={cn('text-xs font-semibold', active ? 'text-amber' : 'text-mute')}>{label}</span>
    </button>
  )
}

export interface LayerToggleProps {
  on: boolean
  icon: IconName
  color: string
  label: string
  onClick: () => void
}

/** A tile that shows or hides one thing; struck through and faint while off. */
export function LayerToggle({ on, icon, color, label, onClick }: LayerToggleProps) {
  return (
    <button
      type="button"
      aria-pressed={on}
      title={`${on ? 'Ẩn' : 'Hiện'} ${label}`}
      onClick={onClick}
      className={cn(
        'flex flex-col items-center gap-1.5 rounded-[12px] bg-panel-2 px-2 py-2.5 transition-opacity',
        on ? 'opacity-100' : 'opacity-45',
      )}
    >
      <span
        className="flex size-9 items-center justify-center rounded-full"
        style={on ? { color, background: `color-mix(in srgb, ${color} 16%, transparent)` } : undefined}
      >
        <Icon name={icon} size={17} className={on ? undefined : 'text-faint'} />
      </span>
      <span className={cn('text-xs font-semibold', on ? 'text-bone' : 'text-faint line-through')}>{label}</span>
    </button>
  )
}

export interface EditorSectionProps {
  title: string
  icon: IconName
  enabled: boolean
  onEnabled: (on: boolean) => void
  children: ReactNode
}

/** A titled panel with its own on/off switch; while off its body is dimmed and inert. */
export function EditorSection({ title, icon, enabled, onEnabled, children }: EditorSectionProps) {
  return (
    <section aria-label={title} className="card flex flex-col gap-4 p-4">
      <header className="flex items-center gap-2.5">
        <Icon name={icon} size={17} className="text-amber" />
        <h3 className="m-0 flex-1 font-display text-base font-bold">{title}</h3>
        <Switch label={`Bật ${title}`} checked={enabled} onCheckedChange={onEnabled} />
      </header>
      <div inert={!enabled} className={cn('transition-opacity', enabled ? 'opacity-100' : 'pointer-events-none opacity-40')}>
        {children}
      </div>
    </section>
  )
}

const STAGE_CENTER: CSSProperties = { background: 'radial-gradient(circle at 50% 40%, #1a2e27, #0b1612 75%)' }
const STAGE_MAP: CSSProperties = {
  backgroundImage: 'linear-gradient(rgba(10,22,18,0.55), rgba(10,22,18,0.75)), url(/map/gateway-2048.webp)',
  backgroundSize: 'auto, 900px auto',
  backgroundPosition: 'center, 38% 42%',
}

/** The box a preview sits in: centred on a dark glow, or from the top on the map picture. */
export function PreviewStage({ center, children }: { center: boolean; children: ReactNode }) {
  return (
    <div
      data-stage={center ? 'center' : 'map'}
      className={cn('flex h-[22rem] w-full overflow-hidden rounded-[12px] p-3', center ? 'items-center justify-center' : 'items-start justify-center')}
      style={center ? STAGE_CENTER : STAGE_MAP}
    >
      {children}
    </div>
  )
}

/** The small heading over a group of controls. */
export function Kicker({ children }: { children: ReactNode }) {
  return <div className="kicker mb-2">{children}</div>
}

/** A slider value as a whole percentage: 1.05 gives "105%". */
export const percentText = (v: number) => `${Math.round(v * 100)}%`
