// The launcher's pages: what the sidebar lists and what the main area shows.

import type { ComponentType } from 'react'
import { DinoStatus } from '../dino/DinoStatus'
import type { IconName } from '../lib/icons'
import { AccountPage } from './AccountPage'
import { CardPage } from './card/CardPage'
import { HomePage } from './home/HomePage'
import { QuestsPage } from './quests/QuestsPage'
import { ClanPage } from './clan/ClanPage'
import { PrivacySettingsPage } from './privacy/PrivacySettingsPage'
import { OverlayPage } from './overlay/OverlayPage'
import { VoicePage } from './voice/VoicePage'

export type PageId = 'home' | 'dino' | 'card' | 'quests' | 'clan' | 'overlay' | 'voice' | 'account' | 'settings'

export type PageGroup = 'Chung' | 'Trong game'

export interface PageEntry {
  id: PageId
  label: string
  icon: IconName
  /** Pages without a group are reached from the sidebar's foot and the user menu. */
  group: PageGroup | null
  /** Classes of the box the page sits in, inside the scrolling area. */
  frame?: string
  Page: ComponentType
}

export const pageGroups: PageGroup[] = ['Chung', 'Trong game']

/** A page whose contents have not been built yet: its title and a short line. */
function placeholder(label: string): ComponentType {
  function Placeholder() {
    return (
      <section aria-label={label} className="flex flex-col gap-2">
        <h2 className="m-0 font-display text-xl font-bold">{label}</h2>
        <p className="m-0 text-sm text-mute">Trang này đang được hoàn thiện.</p>
      </section>
    )
  }
  Placeholder.displayName = `Placeholder(${label})`
  return Placeholder
}

const entry = (
  id: PageId,
  label: string,
  icon: IconName,
  group: PageGroup | null,
  frame?: string,
  Page: ComponentType = placeholder(label),
): PageEntry => ({ id, label, icon, group, frame, Page })

export const pages: PageEntry[] = [
  entry('home', 'Trang chủ', 'gauge', 'Chung', undefined, HomePage),
  { ...entry('dino', 'Khủng long của tôi', 'paw', 'Chung', 'mx-auto w-full max-w-6xl'), Page: () => <DinoStatus pill={false} /> },
  entry('card', 'Thẻ hồ sơ', 'flag', 'Chung', undefined, CardPage),
  entry('quests', 'Nhiệm vụ', 'quests', 'Chung', undefined, QuestsPage),
  entry('clan', 'Clan', 'shield', 'Chung', undefined, ClanPage),
  entry('overlay', 'Overlay', 'layers', 'Trong game', undefined, OverlayPage),
  entry('voice', 'Voice', 'mic', 'Trong game', undefined, VoicePage),
  entry('account', 'Tài khoản', 'user', null, undefined, AccountPage),
  entry('settings', 'Cài đặt', 'sliders', null, undefined, PrivacySettingsPage),
]

/** The entry of a page id; an id not in the table gives the home page. */
export function pageOf(id: string): PageEntry {
  return pages.find((p) => p.id === id) ?? pages[0]
}
