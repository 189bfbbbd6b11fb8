import { Toaster } from '../ui/toaster'

/** The launcher window's root. A frame only, until its pages arrive. */
export function LauncherShell() {
  return (
    <div className="flex flex-1 flex-col">
      <main data-drag-region className="flex flex-1 flex-col items-center justify-center gap-3">
        <img className="size-24" src="/brand/logo-round.png" alt="" draggable={false} />
        <h1 className="m-0 font-display text-[40px] font-extrabold tracking-tight">Orvane</h1>
        <p className="m-0 text-[15px] text-mute">Đang chuẩn bị launcher, chờ một chút nhé.</p>
      </main>
      <Toaster />
    </div>
  )
}
