// The in-game garage: the dinos the web service keeps for the player, the command that moves one
// in or out of the game with its countdown, and the two actions on the dino being played.

import { Fragment, Suspense, useState, type ReactNode } from 'react'
import { humanize } from '../lib/format'
import { Icon } from '../lib/icons'
import { Badge, EmptyState, LoadError } from '../ui/bits'
import { Button } from '../ui/button'
import { cn } from '../ui/cn'
import { ConfirmDialog } from '../ui/dialog'
import { Input } from '../ui/input'
import { Skeleton } from '../ui/skeleton'
import { DinoViewer } from './DinoStatus'
import {
  commandTitle,
  derive,
  formatClock,
  garageRequests,
  isMoving,
  slotStateText,
  storedAgo,
  type Derived,
  type GarageSlot,
  type MutationSlots,
} from './garage'
import { DinoThumb, SkinSwatches } from './Swatches'
import { useGarage } from './useGarage'

export interface GaragePanelProps {
  /** The panel is showing: polling, the clock and the 3D viewer run only then. */
  active: boolean
  wide?: boolean
  mini?: boolean
}

const MUTATION_ROWS: { key: keyof MutationSlots; label: string }[] = [
  { key: 'active', label: 'Đang dùng' },
  { key: 'parent', label: 'Parent' },
  { key: 'elderA', label: 'Elder A' },
  { key: 'elderB', label: 'Elder B' },
]

type Confirm = { id: string; kind: 'swap' | 'delete' }

function MutationTable({ slots }: { slots: MutationSlots | null | undefined }) {
  return (
    <div className="flex flex-col gap-1.5">
      <h4 className="m-0 text-xs font-semibold tracking-wide text-faint uppercase">Mutation</h4>
      <table className="w-full table-fixed border-collapse text-xs">
        <tbody>
          {MUTATION_ROWS.map(({ key, label }) => {
            const names = slots?.[key] ?? []
            return (
              <tr key={key}>
                <th scope="row" className="w-20 py-0.5 text-left font-normal text-mute">
                  {label}
                </th>
                {[0, 1, 2, 3].map((i) => {
                  const name = names[i]
                  return (
                    <td key={i} title={name || undefined} className="px-1 py-0.5 leading-tight break-words">
                      {name ? humanize(name) : '—'}
                    </td>
                  )
                })}
              </tr>
            )
          })}
        </tbody>
      </table>
    </div>
  )
}

function RenameForm({ slot, onSave, onClose }: { slot: GarageSlot; onSave: (name: string) => void; onClose: () => void }) {
  const [text, setText] = useState(slot.name ?? '')
  return (
    <form
      className="flex items-center gap-2"
      onSubmit={(e) => {
        e.preventDefault()
        onSave(text.trim())
      }}
    >
      <Input
        autoFocus
        aria-label="Tên khủng long"
        maxLength={24}
        placeholder={slot.species}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault()
            e.stopPropagation()
            onClose()
          }
        }}
        className="h-9"
      />
      <Button type="submit" size="sm" variant="amber">
        Lưu
      </Button>
      <Button size="sm" variant="ghost" onClick={onClose}>
        Huỷ
      </Button>
    </form>
  )
}

function ConfirmRow({ text, confirmLabel, danger, disabled, onConfirm, onCancel }: {
  text: string
  confirmLabel: string
  danger?: boolean
  disabled: boolean
  onConfirm: () => void
  onCancel: () => void
}) {
  return (
    <div role="group" aria-label={text} className="flex flex-wrap items-center gap-2 rounded-lg bg-panel-2 px-3 py-2 text-sm">
      <span className="flex-1">{text}</span>
      <Button size="sm" variant="ghost" onClick={onCancel}>
        Huỷ
      </Button>
      <Button size="sm" variant={danger ? 'destructive' : 'amber'} disabled={disabled} onClick={onConfirm}>
        {confirmLabel}
      </Button>
    </div>
  )
}

function CommandCard({ d, phase, inFlight, onCancel }: { d: Derived; phase: string; inFlight: boolean; onCancel: () => void }) {
  const waiting = phase === 'waiting'
  const who = d.commandSlot?.species ?? d.currentClass ?? 'khủng long'
  const filled = (d.wholeWait - d.waitLeft) / d.wholeWait
  return (
    <section aria-label="Lệnh garage" className="flex flex-col gap-2 rounded-lg border border-amber/40 bg-amber/8 p-3">
      <div className="flex items-center gap-2">
        <span className="font-semibold">{`${commandTitle(phase, d.isStore)} ${who}`}</span>
        {waiting && (
          <span role="timer" className="tnum ml-auto font-semibold text-amber">
            {formatClock(d.waitLeft)}
          </span>
        )}
      </div>
      <div className="h-1.5 overflow-hidden rounded-full bg-line">
        {waiting ? (
          <div className="h-full rounded-full bg-amber" style={{ width: `${Math.min(1, Math.max(0, filled)) * 100}%` }} />
        ) : (
          <div data-slot="pulse" className="h-full w-full animate-pulse rounded-full bg-amber/70" />
        )}
      </div>
      <p className="m-0 text-xs text-mute">
        {!waiting ? 'Máy chủ đang xử lý, vui lòng đợi…' : d.waitLeft > 0 ? 'Hết giờ lệnh sẽ gửi tới máy chủ và không huỷ được.' : 'Đang gửi lệnh…'}
      </p>
      {waiting && d.waitLeft > 0 && (
        <Button size="sm" variant="outline" className="self-start" disabled={inFlight} onClick={onCancel}>
          Huỷ lệnh
        </Button>
      )}
    </section>
  )
}

function Tier({ slot }: { slot: GarageSlot }) {
  if (slot.elder) return <Badge variant="warn">Elder</Badge>
  if (slot.prime) return <Badge variant="warn">Prime</Badge>
  return null
}

export function GaragePanel({ active, wide = false, mini = false }: GaragePanelProps) {
  const { garage, loadError, hookError, retry, now, notice, inFlight, acting, run: runAction, rename: renameSlot, act } = useGarage(active)
  const [confirm, setConfirm] = useState<Confirm | null>(null)
  const [expanded, setExpanded] = useState<string | null>(null)
  const [selected, setSelected] = useState<string | null>(null)
  const [renaming, setRenaming] = useState<string | null>(null)
  const [slayOpen, setSlayOpen] = useState(false)

  const run: typeof runAction = (...args) => {
    setConfirm(null)
    return runAction(...args)
  }
  const rename = async (slot: GarageSlot, name: string) => {
    if (await renameSlot(slot, name)) setRenaming(null)
  }

  if (!garage) {
    if (hookError) return <LoadError error={hookError} onRetry={retry} />
    if (loadError) return <p role="alert" className="m-0 py-6 text-center text-sm text-danger-hi">{loadError}</p>
    return (
      <div aria-busy="true" className="flex flex-col gap-2">
        {[0, 1, 2].map((i) => (
          <Skeleton key={i} className="h-14" />
        ))}
      </div>
    )
  }

  const d = derive(garage, now)
  const slots = garage.slots ?? []
  const limit = garage.limit ?? 0
  const command = garage.command
  const phase = command?.phase
  const showsCommand = phase === 'waiting' || phase === 'running'
  const busy = inFlight !== null || d.pending
  const playing = Boolean(garage.current?.dino)
  const currentClass = d.currentClass
  const counter = (
    <span className="tnum font-semibold">{`${d.count}/${limit}`}</span>
  )

  if (mini) {
    return (
      <div className="flex flex-col gap-1.5 text-sm">
        <div className="flex items-center gap-2">
          <span className="text-mute">Trong garage</span>
          {counter}
        </div>
        {showsCommand && (
          <div className="flex items-center gap-2 text-amber">
            <span>{`${commandTitle(phase, d.isStore)} ${d.commandSlot?.species ?? currentClass ?? ''}`.trimEnd()}</span>
            {phase === 'waiting' && <span className="tnum ml-auto">{formatClock(d.waitLeft)}</span>}
          </div>
        )}
        {d.cooldown > 0 && !d.pending && <div className="text-xs text-mute">{`Cất / lấy được sau ${formatClock(d.cooldown)}`}</div>}
        {slots.length === 0 ? (
          <div className="text-faint">Garage trống</div>
        ) : (
          <ul className="m-0 flex list-none flex-col gap-1 p-0">
            {slots.map((slot) => (
              <li key={slot.id} className="flex items-center gap-2">
                <span className="min-w-0 flex-1 truncate">{slot.name || slot.species}</span>
                <span className="text-xs text-mute">{slotStateText(slot)}</span>
              </li>
            ))}
          </ul>
        )}
      </div>
    )
  }

  const askRetrieve = (slot: GarageSlot) => {
    if (playing) setConfirm({ id: slot.id, kind: 'swap' })
    else void run(slot.id, () => garageRequests.retrieve(slot.id, false))
  }
  const confirmRow = (slot: GarageSlot) => {
    if (confirm?.id !== slot.id) return null
    return confirm.kind === 'swap' ? (
      <ConfirmRow
        text={`Thay ${currentClass ?? 'con đang chơi'} bằng con này?`}
        confirmLabel="Đổi"
        disabled={inFlight !== null}
        onCancel={() => setConfirm(null)}
        onConfirm={() => void run(slot.id, () => garageRequests.retrieve(slot.id, true))}
      />
    ) : (
      <ConfirmRow
        text="Xoá vĩnh viễn khỏi garage?"
        confirmLabel="Xoá"
        danger
        disabled={inFlight !== null}
        onCancel={() => setConfirm(null)}
        onConfirm={() => void run(slot.id, () => garageRequests.remove(slot.id))}
      />
    )
  }
  const renameForm = (slot: GarageSlot) => (
    <RenameForm slot={slot} onSave={(name) => void rename(slot, name)} onClose={() => setRenaming(null)} />
  )

  const header = (
    <>
      <div className="flex items-center gap-3">
        <span className="text-mute">Trong garage</span>
        {counter}
        {playing && (
          <Button
            size="sm"
            variant="amber"
            className="ml-auto"
            disabled={busy || d.full || d.cooldown > 0}
            title={d.full ? 'Kho đã đầy, hãy lấy hoặc xoá bớt' : undefined}
            onClick={() => void run('store', garageRequests.store)}
          >
            <Icon name="garage" size={15} />
            {d.cooldown > 0 ? `Cất được sau ${formatClock(d.cooldown)}` : `Cất ${currentClass ?? ''}`.trimEnd()}
          </Button>
        )}
      </div>
      {playing && (
        <div className="flex items-center gap-2 rounded-lg bg-panel-2 px-3 py-2 text-sm">
          <span className="flex-1 text-mute">Khủng long đang chơi</span>
          <Button size="sm" variant="outline" disabled={acting} onClick={() => void act('unstuck')}>
            <Icon name="lifebuoy" size={15} />
            Thoát kẹt
          </Button>
          <Button size="sm" variant="destructive" disabled={acting} onClick={() => setSlayOpen(true)}>
            <Icon name="skull" size={15} />
            Slay
          </Button>
        </div>
      )}
      {notice && (
        <p role={notice.tone === 'error' ? 'alert' : 'status'} className={cn('m-0 text-sm', notice.tone === 'error' ? 'text-danger-hi' : 'text-sage')}>
          {notice.text}
        </p>
      )}
      {loadError && <p role="alert" className="m-0 text-sm text-danger-hi">{loadError}</p>}
      {showsCommand && phase && (
        <CommandCard d={d} phase={phase} inFlight={inFlight !== null} onCancel={() => void run('cancel', garageRequests.cancel, true)} />
      )}
    </>
  )

  let body: ReactNode
  if (slots.length === 0) {
    body = (
      <EmptyState
        icon="paw"
        title="Garage trống"
        hint={playing ? 'Bấm "Cất" để cất khủng long đang chơi.' : 'Vào game để cất khủng long đang chơi vào kho.'}
      />
    )
  } else if (wide) {
    const slot = slots.find((s) => s.id === selected) ?? slots[0]
    body = (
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
                  <span className="truncate text-sm font-semibold">{s.name || s.species}</span>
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
          onRename={() => setRenaming(slot.id)}
          renameForm={renameForm(slot)}
          onRetrieve={() => askRetrieve(slot)}
          onDelete={() => setConfirm({ id: slot.id, kind: 'delete' })}
          confirmRow={confirmRow(slot)}
        />
      </div>
    )
  } else {
    body = (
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
                    {slot.name || slot.species}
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
                  <Button size="sm" variant="outline" disabled={busy || d.cooldown > 0} onClick={() => askRetrieve(slot)}>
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
                      <Button size="sm" variant="outline" onClick={() => setRenaming(slot.id)}>
                        <Icon name="pencil" size={14} />
                        Đổi tên
                      </Button>
                      <Button size="sm" variant="destructive" disabled={busy} onClick={() => setConfirm({ id: slot.id, kind: 'delete' })}>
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

  return (
    <div className="flex flex-col gap-3">
      {header}
      {body}
      {playing && d.full && <p className="m-0 text-xs text-mute">Kho đã đầy, hãy lấy hoặc xoá bớt để cất thêm.</p>}
      <ConfirmDialog
        open={slayOpen}
        title="Slay khủng long đang chơi?"
        body="Khủng long hiện tại sẽ chết ngay, không lấy lại được."
        confirmLabel="Slay"
        danger
        onCancel={() => setSlayOpen(false)}
        onConfirm={() => {
          setSlayOpen(false)
          void act('slay')
        }}
      />
    </div>
  )
}

function SlotDetail({ slot, active, now, d, busy, renaming, onRename, renameForm, onRetrieve, onDelete, confirmRow }: {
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
        <h3 className="m-0 font-display text-lg font-bold">{slot.name || slot.species}</h3>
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
