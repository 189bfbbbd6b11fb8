// The garage's slots in its two layouts: a list whose rows open for details (narrow), and a
// list to pick from beside the picked slot shown whole (wide).

import { memo, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react'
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

/** What a row asks of its list, the same functions for the list's life. */
interface RowActions {
  rename: (slot: GarageSlot) => void
  retrieve: (slot: GarageSlot) => void
  remove: (slot: GarageSlot) => void
  toggle: (id: string) => void
}

// The panel's clock ticks four times a second: a row is drawn again only when what it shows
// changes, so a long garage does not redraw every slot at each tick.
const ListRow = memo(function ListRow({
  slot,
  open,
  busy,
  cooldown,
  actions,
  renameForm,
  confirmRow,
}: {
  slot: GarageSlot
  open: boolean
  busy: boolean
  /** The cooldown left as a clock, or null when none is. */
  cooldown: string | null
  actions: RowActions
  renameForm: ReactNode
  confirmRow: ReactNode
}) {
  const moving = isMoving(slot)
  const failed = slot.status === 'failed'
  return (
    <li className="flex flex-col gap-2 rounded-lg border border-line px-2 py-2">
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
          <Button size="sm" variant="outline" disabled={busy || cooldown !== null} onClick={() => actions.retrieve(slot)}>
            {cooldown !== null ? `Sau ${cooldown}` : 'Lấy ra'}
          </Button>
        )}
        <Button
          size="icon"
          variant="ghost"
          aria-expanded={open}
          aria-label={`Chi tiết ${slot.name || slot.species}`}
          className="size-8"
          onClick={() => actions.toggle(slot.id)}
        >
          <Icon name="chevron" size={16} className={cn('transition-transform', open && 'rotate-180')} />
        </Button>
      </div>
      {confirmRow}
      {open && (
        <div className="flex flex-col gap-2 px-1">
          {failed && <p className="m-0 text-sm text-danger-hi">{slot.error || 'Thao tác thất bại.'}</p>}
          <MutationTable slots={slot.slots} />
          {renameForm}
          {!moving && (
            <div className="flex gap-2">
              <Button size="sm" variant="outline" onClick={() => actions.rename(slot)}>
                <Icon name="pencil" size={14} />
                Đổi tên
              </Button>
              <Button size="sm" variant="destructive" disabled={busy} onClick={() => actions.remove(slot)}>
                <Icon name="trash" size={14} />
                Xoá khỏi garage
              </Button>
            </div>
          )}
        </div>
      )}
    </li>
  )
})

export function SlotList({ slots, d, busy, renaming, onRename, onRetrieve, onDelete, renameForm, confirmRow }: SlotControls) {
  const [expanded, setExpanded] = useState<string | null>(null)
  // The panel hands new functions at every render; the rows call the latest through these.
  const latest = useRef({ onRename, onRetrieve, onDelete })
  useLayoutEffect(() => {
    latest.current = { onRename, onRetrieve, onDelete }
  })
  const actions = useMemo<RowActions>(
    () => ({
      rename: (slot) => latest.current.onRename(slot),
      retrieve: (slot) => latest.current.onRetrieve(slot),
      remove: (slot) => latest.current.onDelete(slot),
      toggle: (id) => setExpanded((open) => (open === id ? null : id)),
    }),
    [],
  )
  const cooldown = d.cooldown > 0 ? formatClock(d.cooldown) : null
  return (
    <ul className="m-0 flex list-none flex-col gap-1.5 p-0">
      {slots.map((slot) => {
        const open = expanded === slot.id
        return (
          <ListRow
            key={slot.id}
            slot={slot}
            open={open}
            busy={busy}
            cooldown={cooldown}
            actions={actions}
            renameForm={open && renaming === slot.id ? renameForm(slot) : null}
            confirmRow={confirmRow(slot)}
          />
        )
      })}
    </ul>
  )
}

const PickerRow = memo(function PickerRow({ slot, picked, pick }: { slot: GarageSlot; picked: boolean; pick: (id: string) => void }) {
  return (
    <li>
      <button
        type="button"
        aria-pressed={picked}
        onClick={() => pick(slot.id)}
        className={cn('flex w-full items-center gap-2 rounded-lg border px-2 py-1.5 text-left', picked ? 'border-amber/60 bg-amber/10' : 'border-transparent hover:bg-panel-2')}
      >
        <DinoThumb species={slot.species} skin={slot.skin} />
        <span className="flex min-w-0 flex-col">
          <span className="truncate text-sm font-semibold">
            <Isolate>{slot.name || slot.species}</Isolate>
          </span>
          <span className="text-xs text-mute">{slotStateText(slot)}</span>
        </span>
      </button>
    </li>
  )
})

export function SlotPicker({ active, now, ...controls }: SlotControls & { active: boolean; now: number }) {
  const { slots, d, busy, renaming } = controls
  const [selected, setSelected] = useState<string | null>(null)
  const slot = slots.find((s) => s.id === selected) ?? slots[0]
  return (
    <div className="grid grid-cols-[minmax(0,14rem)_1fr] gap-4">
      <ul className="m-0 flex list-none flex-col gap-1.5 p-0">
        {slots.map((s) => (
          <PickerRow key={s.id} slot={s} picked={s.id === slot.id} pick={setSelected} />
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
