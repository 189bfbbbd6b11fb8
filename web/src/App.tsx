export function App({ label }: { label: string }) {
  // The overlay sits over the game; until it has content it shows nothing.
  if (label === 'overlay') return null
  return (
    <main className="splash" data-drag-region>
      <img className="splash-logo" src="/brand/logo-round.png" alt="" draggable={false} />
      <h1 className="splash-title">Orvane</h1>
      <p className="splash-line">Đang chuẩn bị launcher, chờ một chút nhé.</p>
    </main>
  )
}
