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

const entry = (
  id: PageId,
  label: string,
  icon: IconName,
  group: PageGroup | null,
  frame: string | undefined,
  Page: ComponentType,
): PageEntry => ({ id, label, icon, group, frame, Page })

// The dino page stands in the launcher without its status pill.
function DinoPage() {
  return <DinoStatus pill={false} />
}

export const pages: PageEntry[] = [
  entry('home', 'Trang chủ', 'gauge', 'Chung', undefined, HomePage),
  entry('dino', 'Khủng long của tôi', 'paw', 'Chung', 'mx-auto w-full max-w-6xl', DinoPage),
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
