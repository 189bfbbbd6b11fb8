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

/** What a page shows in place of itself after a render failure; the rest of the launcher works on. */
export function PageFallback() {
  return (
    <div role="alert" className="flex flex-col items-center gap-2 py-10 text-center">
      <p className="m-0 font-display text-lg font-bold text-bone">Trang này gặp lỗi</p>
      <p className="m-0 text-sm text-mute">Lỗi đã được gửi cho admin. Chọn trang khác, hoặc mở lại cửa sổ.</p>
    </div>
  )
}
