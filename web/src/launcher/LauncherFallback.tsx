import { Button } from '../ui/button'

/** What the launcher shows after a render failure. */
export function LauncherFallback() {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center">
      <h1 className="font-display text-2xl font-bold text-bone">Launcher gặp lỗi</h1>
      <p className="text-sm text-mute">Lỗi đã được gửi cho admin. Mở lại cửa sổ để tiếp tục.</p>
      <Button variant="amber" onClick={() => location.reload()}>
        Tải lại
      </Button>
    </div>
  )
}
