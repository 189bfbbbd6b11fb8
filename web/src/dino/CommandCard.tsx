// The garage command under way: what moves, the countdown before it goes to the server and the
// cancel that is possible until then, or the server's work after it.

import { Button } from '../ui/button'
import { commandTitle, formatClock, type Derived } from './garage'

export function CommandCard({ d, phase, inFlight, onCancel }: { d: Derived; phase: string; inFlight: boolean; onCancel: () => void }) {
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
