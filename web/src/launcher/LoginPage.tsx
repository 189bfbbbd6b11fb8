import { useState } from 'react'
import { commands } from '../ipc/commands'
import { Button } from '../ui/button'

/**
 * Signed out: one button that signs in through the system browser. Success
 * needs nothing here; the host's auth://changed replaces the page.
 */
export function LoginPage() {
  const [waiting, setWaiting] = useState(false)
  const [error, setError] = useState<string | null>(null)

  const signIn = () => {
    setWaiting(true)
    setError(null)
    commands
      .login()
      .catch((err: unknown) => setError(typeof err === 'string' ? err : 'Đăng nhập không thành công'))
      .finally(() => setWaiting(false))
  }

  return (
    <main className="flex min-h-0 flex-1 flex-col items-center justify-center gap-5 overflow-auto bg-ink px-6 text-center">
      <img src="/brand/logo-round.png" alt="Orvane" draggable={false} className="size-28" />
      <h1 className="m-0 font-display text-2xl font-bold">Orvane</h1>
      <Button variant="amber" size="lg" disabled={waiting} aria-busy={waiting} onClick={signIn}>
        Đăng nhập bằng Steam qua web
      </Button>
      {/* The waiting or error line has its room (two lines) from the start, so the column never
          moves when it appears; a longer error runs on below without moving anything. */}
      <div data-sign-in-status className="h-10 w-[24rem] max-w-full shrink-0">
        {waiting && <p className="m-0 text-sm text-mute">Đang chờ trình duyệt…</p>}
        {error !== null && (
          <p role="alert" className="m-0 text-sm text-danger-hi">
            {error}
          </p>
        )}
      </div>
    </main>
  )
}
