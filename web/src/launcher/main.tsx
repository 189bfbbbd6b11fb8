import '../fonts'
import '../index.css'
import { afterFirstFrame } from '../lib/afterFirstFrame'

// index.html holds the start screen (LauncherFrame.tsx): the window paints it first, then the
// launcher's scripts load and replace it with the same screen, live.
afterFirstFrame(() => {
  import('./start')
    .then(({ startLauncher }) => startLauncher(document.getElementById('root')!))
    .catch((err: unknown) => console.error('the launcher did not start', err))
})
