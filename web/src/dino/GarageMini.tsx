// The garage in a few lines, for a small panel: the count, the command under way, the cooldown
// and each slot's name and state.

import type { ReactNode } from 'react'
import { commandTitle, formatClock, slotStateText, type Derived, type Garage } from './garage'

export function GarageMini({ garage, d, counter }: { garage: Garage; d: Derived; counter: ReactNode }) {
  const slots = garage.slots ?? []
  const phase = garage.command?.phase
  const showsCommand = phase === 'waiting' || phase === 'running'
  return (
    <div className="flex flex-col gap-1.5 text-sm">
      <div className="flex items-center gap-2">
        <span className="text-mute">Trong garage</span>
        {counter}
      </div>
      {showsCommand && (
        <div className="flex items-center gap-2 text-amber">
          <span>{`${commandTitle(phase, d.isStore)} ${d.commandSlot?.species ?? d.currentClass ?? ''}`.trimEnd()}</span>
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
