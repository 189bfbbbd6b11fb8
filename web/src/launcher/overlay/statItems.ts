// The stat items the stats block can show, in the order the editors list them.

import type { StatItems } from '../../ipc/types'
import type { IconName } from '../../lib/icons'

export interface StatItemLook {
  key: keyof StatItems
  label: string
  icon: IconName
  color: string
}

export const statItemLooks: readonly StatItemLook[] = [
  { key: 'health', label: 'Máu', icon: 'heart', color: 'var(--vit-health)' },
  { key: 'stamina', label: 'Thể lực', icon: 'bolt', color: 'var(--vit-stamina)' },
  { key: 'hunger', label: 'Đói', icon: 'meat', color: 'var(--vit-hunger)' },
  { key: 'thirst', label: 'Khát', icon: 'drop', color: 'var(--vit-thirst)' },
  { key: 'bone', label: 'Xương', icon: 'bone', color: 'var(--vit-bone)' },
  { key: 'dino', label: 'Loài', icon: 'paw', color: 'var(--color-amber)' },
  { key: 'injury', label: 'Chấn thương', icon: 'fracture', color: 'var(--vit-broken)' },
  { key: 'mutations', label: 'Mutation', icon: 'dna', color: '#b9a2f5' },
]
