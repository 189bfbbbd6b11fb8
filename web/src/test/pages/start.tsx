// The launcher's start screen as the launcher itself renders it, beside index.html's copy of it.

import { createRoot } from 'react-dom/client'
import { flushSync } from 'react-dom'
import '../../fonts'
import '../../index.css'
import { StartScreen } from '../../launcher/LauncherFrame'
import { installFakeHost } from '../fakeHost'

installFakeHost({ 'shell:is_maximized': false })
const root = createRoot(document.getElementById('root')!)
flushSync(() => root.render(<StartScreen />))
;(window as unknown as { kitReady: boolean }).kitReady = true
