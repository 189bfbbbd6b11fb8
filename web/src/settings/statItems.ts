// The stat items the stats block can show, in the order the editors list them:
// the five vitals, then the species row, injuries and mutations.

import type { StatItems } from '../ipc/types'
import type { IconName } from '../lib/icons'
import { vitalLooks } from '../hud/vitals'

export interface StatItemLook {
  key: keyof StatItems
  label: string
  icon: IconName
  color: string
}

export const statItemLooks: readonly StatItemLook[] = [
  ...vitalLooks,
  { key: 'dino', label: 'Loài', icon: 'paw', color: 'var(--color-amber)' },
  { key: 'injury', label: 'Chấn thương', icon: 'fracture', color: 'var(--vit-broken)' },
  { key: 'mutations', label: 'Mutation', icon: 'dna', color: '#b9a2f5' },
]
