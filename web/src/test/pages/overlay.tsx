// The whole overlay page over the contract host, signed in, for the layout tests in Chromium.
// The test drives it through `window.host`: live messages, mode commands and settings saves.

import '../../fonts'
import '../../index.css'
import { startOverlay } from '../../overlay/start'
import { installContractHost, sampleUser, type ContractHost } from '../fakeHost'

const host = installContractHost({ label: 'overlay', state: { auth: { loggedIn: true, user: sampleUser } } })
const probe = window as unknown as { host: ContractHost; kitReady: boolean }
probe.host = host
startOverlay(document.getElementById('root')!)
probe.kitReady = true
