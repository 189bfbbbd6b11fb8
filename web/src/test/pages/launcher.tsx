// The launcher's sidebar, sign-in page and toaster at their real sizes, for the layout tests in Chromium.
// The sign-in command waits until the test answers it.

import { createRoot } from 'react-dom/client'
import '../../index.css'
import { LoginPage } from '../../launcher/LoginPage'
import { Sidebar } from '../../launcher/Sidebar'
import { SidebarProvider } from '../../ui/sidebar'
import { Toaster, toast } from '../../notices/toaster'
import { installFakeHost } from '../fakeHost'

interface LauncherPage {
  kitReady: boolean
  failSignIn(text: string): void
  showToast(text: string): void
}
const probe = window as unknown as LauncherPage

let fail: (text: string) => void = () => {}
installFakeHost(
  {
    login: () =>
      new Promise((_, reject) => {
        fail = reject
      }),
  },
  { version: '0.1.63' },
)
probe.failSignIn = (text) => fail(text)
probe.showToast = (text) => toast(text, { duration: Infinity })

const user = { steamId: '76561198000000001', name: 'Người chơi thử', avatar: null, admin: false, ban: null }
const nothing = () => {}

function Page() {
  return (
    <div className="flex h-screen">
      <div id="sidebar" className="h-full">
        <SidebarProvider>
          <Sidebar
            page="home"
            onSelect={nothing}
            user={user}
            update={null}
            onUpdate={nothing}
            onReport={nothing}
            onOpenWeb={nothing}
            onSignOut={nothing}
          />
        </SidebarProvider>
      </div>
      <div id="login" className="flex h-full flex-1 flex-col">
        <LoginPage />
      </div>
      <Toaster />
    </div>
  )
}

createRoot(document.getElementById('root')!).render(<Page />)
requestAnimationFrame(() => {
  probe.kitReady = true
})
