// The garage's slots in its two layouts: a list whose rows open for details (narrow), and a
// list to pick from beside the picked slot shown whole (wide).

import { useState, type ReactNode } from 'react'
import { Icon } from '../lib/icons'
import { Button } from '../ui/button'
import { cn } from '../ui/cn'
import { formatClock, isMoving, slotStateText, type Derived, type GarageSlot } from './garage'
import { MutationTable, Tier } from './SlotFacts'
import { SlotDetail } from './SlotDetail'
import { DinoThumb, SkinSwatches } from './Swatches'
import { Isolate } from '../ui/isolate'

/** What the slot views may do, bound by the panel to its confirm and rename state. */
export interface SlotControls {
  slots: GarageSlot[]
  d: Derived
  busy: boolean
  /** The slot whose rename form is open. */
  renaming: string | null
  onRename: (slot: GarageSlot) => void
  onRetrieve: (slot: GarageSlot) => void
  onDelete: (slot: GarageSlot) => void
  renameForm: (slot: GarageSlot) => ReactNode
  confirmRow: (slot: GarageSlot) => ReactNode
}

export function SlotList({ slots, d, busy, renaming, onRename, onRetrieve, onDelete, renameForm, confirmRow }: SlotControls) {
  const [expanded, setExpanded] = useState<string | null>(null)
  return (
    <ul className="m-0 flex list-none flex-col gap-1.5 p-0">
      {slots.map((slot) => {
        const open = expanded === slot.id
        const moving = isMoving(slot)
        const failed = slot.status === 'failed'
        return (
          <li key={slot.id} className="flex flex-col gap-2 rounded-lg border border-line px-2 py-2">
            <div className="flex items-center gap-2">
              <DinoThumb species={slot.species} skin={slot.skin} />
              <div className="flex min-w-0 flex-1 flex-col">
                <span className="truncate text-sm font-semibold">
                  <Isolate>{slot.name || slot.species}</Isolate>
                  {slot.name && <span className="ml-1.5 font-normal text-mute">{slot.species}</span>}
                </span>
                <span className="flex flex-wrap items-center gap-1.5 text-xs text-mute">
                  <span>{slot.sex === 'M' ? 'Đực' : 'Cái'}</span>
                  <span className="tnum">{`${Math.round((slot.growth ?? 0) * 100)}%`}</span>
                  {slot.skin && <SkinSwatches skin={slot.skin} />}
                  <Tier slot={slot} />
                  {failed && <span className="text-danger-hi">· Thất bại</span>}
                  {moving && <span className="text-amber">{`· ${slotStateText(slot)}`}</span>}
                </span>
              </div>
              {!moving && !failed && (
                <Button size="sm" variant="outline" disabled={busy || d.cooldown > 0} onClick={() => onRetrieve(slot)}>
                  {d.cooldown > 0 ? `Sau ${formatClock(d.cooldown)}` : 'Lấy ra'}
                </Button>
              )}
              <Button
                size="icon"
                variant="ghost"
                aria-expanded={open}
                aria-label={`Chi tiết ${slot.name || slot.species}`}
                className="size-8"
                onClick={() => setExpanded(open ? null : slot.id)}
              >
                <Icon name="chevron" size={16} className={cn('transition-transform', open && 'rotate-180')} />
              </Button>
            </div>
            {confirmRow(slot)}
            {open && (
              <div className="flex flex-col gap-2 px-1">
                {failed && <p className="m-0 text-sm text-danger-hi">{slot.error || 'Thao tác thất bại.'}</p>}
                <MutationTable slots={slot.slots} />
                {renaming === slot.id && renameForm(slot)}
                {!moving && (
                  <div className="flex gap-2">
                    <Button size="sm" variant="outline" onClick={() => onRename(slot)}>
                      <Icon name="pencil" size={14} />
                      Đổi tên
                    </Button>
                    <Button size="sm" variant="destructive" disabled={busy} onClick={() => onDelete(slot)}>
                      <Icon name="trash" size={14} />
                      Xoá khỏi garage
                    </Button>
                  </div>
                )}
              </div>
            )}
          </li>
        )
      })}
    </ul>
  )
}

export function SlotPicker({ active, now, ...controls }: SlotControls & { active: boolean; now: number }) {
  const { slots, d, busy, renaming } = controls
  const [selected, setSelected] = useState<string | null>(null)
  const slot = slots.find((s) => s.id === selected) ?? slots[0]
  return (
    <div className="grid grid-cols-[minmax(0,14rem)_1fr] gap-4">
      <ul className="m-0 flex list-none flex-col gap-1.5 p-0">
        {slots.map((s) => (
          <li key={s.id}>
            <button
              type="button"
              aria-pressed={s.id === slot.id}
              onClick={() => setSelected(s.id)}
              className={cn('flex w-full items-center gap-2 rounded-lg border px-2 py-1.5 text-left', s.id === slot.id ? 'border-amber/60 bg-amber/10' : 'border-transparent hover:bg-panel-2')}
            >
              <DinoThumb species={s.species} skin={s.skin} />
              <span className="flex min-w-0 flex-col">
                <span className="truncate text-sm font-semibold"><Isolate>{s.name || s.species}</Isolate></span>
                <span className="text-xs text-mute">{slotStateText(s)}</span>
              </span>
            </button>
          </li>
        ))}
      </ul>
      <SlotDetail
        slot={slot}
        active={active}
        now={now}
        d={d}
        busy={busy}
        renaming={renaming === slot.id}
        onRename={() => controls.onRename(slot)}
        renameForm={controls.renameForm(slot)}
        onRetrieve={() => controls.onRetrieve(slot)}
        onDelete={() => controls.onDelete(slot)}
        confirmRow={controls.confirmRow(slot)}
      />
    </div>
  )
}
