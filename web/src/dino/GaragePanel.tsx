// The in-game garage: the dinos the web service keeps for the player, the command that moves one
// in or out of the game with its countdown, and the two actions on the dino being played.

import { useState } from 'react'
import { Icon } from '../lib/icons'
import { EmptyState, LoadError } from '../ui/bits'
import { Button } from '../ui/button'
import { cn } from '../ui/cn'
import { Skeleton } from '../ui/skeleton'
import { CommandCard } from './CommandCard'
import { derive, formatClock, garageRequests, type GarageSlot } from './garage'
import { GarageMini } from './GarageMini'
import { SlotList, SlotPicker, type SlotControls } from './GarageSlots'
import { PlayerActions } from './PlayerActions'
import { ConfirmRow, RenameForm } from './SlotForms'
import { useGarage } from './useGarage'

export interface GaragePanelProps {
  /** The panel is showing: polling, the clock and the 3D viewer run only then. */
  active: boolean
  wide?: boolean
  mini?: boolean
}

type Confirm = { id: string; kind: 'swap' | 'delete' }

export function GaragePanel({ active, wide = false, mini = false }: GaragePanelProps) {
  const { garage, loadError, hookError, retry, now, notice, inFlight, acting, run: runAction, rename: renameSlot, act } = useGarage(active)
  const [confirm, setConfirm] = useState<Confirm | null>(null)
  const [renaming, setRenaming] = useState<string | null>(null)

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
  const phase = garage.command?.phase
  const showsCommand = phase === 'waiting' || phase === 'running'
  const busy = inFlight !== null || d.pending
  const playing = Boolean(garage.current?.dino)
  const currentClass = d.currentClass
  const counter = <span className="tnum font-semibold">{`${d.count}/${limit}`}</span>

  if (mini) return <GarageMini garage={garage} d={d} counter={counter} />

  const controls: SlotControls = {
    slots,
    d,
    busy,
    renaming,
    onRename: (slot) => setRenaming(slot.id),
    onRetrieve: (slot) => {
      if (playing) setConfirm({ id: slot.id, kind: 'swap' })
      else void run(slot.id, () => garageRequests.retrieve(slot.id, false))
    },
    onDelete: (slot) => setConfirm({ id: slot.id, kind: 'delete' }),
    renameForm: (slot) => <RenameForm slot={slot} onSave={(name) => void rename(slot, name)} onClose={() => setRenaming(null)} />,
    confirmRow: (slot) => {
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
    },
  }

  return (
    <div className="flex flex-col gap-3">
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
      <PlayerActions playing={playing} acting={acting} act={act} />
      {notice && (
        <p role={notice.tone === 'error' ? 'alert' : 'status'} className={cn('m-0 text-sm', notice.tone === 'error' ? 'text-danger-hi' : 'text-sage')}>
          {notice.text}
        </p>
      )}
      {loadError && <p role="alert" className="m-0 text-sm text-danger-hi">{loadError}</p>}
      {showsCommand && phase && (
        <CommandCard d={d} phase={phase} inFlight={inFlight !== null} onCancel={() => void run('cancel', garageRequests.cancel, true)} />
      )}
      {slots.length === 0 ? (
        <EmptyState
          icon="paw"
          title="Garage trống"
          hint={playing ? 'Bấm "Cất" để cất khủng long đang chơi.' : 'Vào game để cất khủng long đang chơi vào kho.'}
        />
      ) : wide ? (
        <SlotPicker {...controls} active={active} now={now} />
      ) : (
        <SlotList {...controls} />
      )}
      {playing && d.full && <p className="m-0 text-xs text-mute">Kho đã đầy, hãy lấy hoặc xoá bớt để cất thêm.</p>}
    </div>
  )
}
