// One garage slot shown whole, beside the list in the wide layout: the dino in 3D, its facts,
// its state, what can be done with it, and its mutations.

import { Fragment, Suspense, type ReactNode } from 'react'
import { Icon } from '../lib/icons'
import { Button } from '../ui/button'
import { Skeleton } from '../ui/skeleton'
import { DinoViewer } from './DinoStatus'
import { formatClock, isMoving, storedAgo, type Derived, type GarageSlot } from './garage'
import { MutationTable, Tier } from './SlotFacts'
import { SkinSwatches } from './Swatches'
import { Isolate } from '../ui/isolate'

export function SlotDetail({ slot, active, now, d, busy, renaming, onRename, renameForm, onRetrieve, onDelete, confirmRow }: {
  slot: GarageSlot
  active: boolean
  now: number
  d: Derived
  busy: boolean
  renaming: boolean
  onRename: () => void
  renameForm: ReactNode
  onRetrieve: () => void
  onDelete: () => void
  confirmRow: ReactNode
}) {
  const failed = slot.status === 'failed'
  const facts: [string, ReactNode][] = [
    ['Giới tính', slot.sex === 'M' ? 'Đực' : 'Cái'],
    ['Tăng trưởng', `${Math.round((slot.growth ?? 0) * 100)}%`],
    ['Cấp', slot.elder ? 'Elder' : slot.prime ? 'Prime' : 'Thường'],
    ['Màu da', slot.skin ? <SkinSwatches skin={slot.skin} /> : 'Chưa có'],
  ]
  return (
    <div className="flex min-w-0 flex-col gap-3">
      {active ? (
        <Suspense fallback={<Skeleton className="h-64 w-full" />}>
          <DinoViewer species={slot.species} skin={slot.skin ?? undefined} className="h-64 w-full" />
        </Suspense>
      ) : (
        <div className="flex h-64 w-full items-center justify-center rounded-lg bg-panel-2">
          <span className="block size-7 animate-spin rounded-full border-2 border-white/15 border-t-amber" />
        </div>
      )}
      <div className="flex flex-wrap items-center gap-2">
        <h3 className="m-0 font-display text-lg font-bold"><Isolate>{slot.name || slot.species}</Isolate></h3>
        {slot.name && <span className="text-sm text-mute">{slot.species}</span>}
        <Tier slot={slot} />
        {!renaming && (
          <Button size="icon" variant="ghost" className="size-8" aria-label="Đổi tên khủng long" title="Đổi tên" onClick={onRename}>
            <Icon name="pencil" size={14} />
          </Button>
        )}
      </div>
      {renaming && renameForm}
      <p className="m-0 text-xs text-mute">{`Cất ${storedAgo(slot.storedAt, now)}`}</p>
      <dl className="m-0 grid grid-cols-2 gap-2 text-sm">
        {facts.map(([label, value]) => (
          <Fragment key={label}>
            <div className="flex flex-col gap-0.5 rounded-lg bg-panel-2 px-2 py-1.5">
              <dt className="text-xs text-mute">{label}</dt>
              <dd className="m-0">{value}</dd>
            </div>
          </Fragment>
        ))}
      </dl>
      {failed ? (
        <p className="m-0 text-sm text-danger-hi">{slot.error || 'Thao tác thất bại.'}</p>
      ) : isMoving(slot) ? (
        <p className="m-0 text-sm text-amber">{slot.status === 'storing' ? 'Đang cất vào garage…' : 'Đang lấy ra sân…'}</p>
      ) : null}
      {!isMoving(slot) && (
        <div className="flex flex-wrap gap-2">
          {!failed && (
            <Button size="sm" variant="amber" disabled={busy || d.cooldown > 0} onClick={onRetrieve}>
              {d.cooldown > 0 ? `Có thể lấy ra sau ${formatClock(d.cooldown)}` : 'Lấy ra'}
            </Button>
          )}
          <Button size="sm" variant="destructive" disabled={busy} onClick={onDelete}>
            Xoá
          </Button>
        </div>
      )}
      {confirmRow}
      <MutationTable slots={slot.slots} />
    </div>
  )
}
