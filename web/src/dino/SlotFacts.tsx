// What a garage slot shows of its dino beyond its name: its tier and its mutation slots.

import { humanize } from '../lib/format'
import { Badge } from '../ui/bits'
import type { GarageSlot, MutationSlots } from './garage'

const MUTATION_ROWS: { key: keyof MutationSlots; label: string }[] = [
  { key: 'active', label: 'Đang dùng' },
  { key: 'parent', label: 'Parent' },
  { key: 'elderA', label: 'Elder A' },
  { key: 'elderB', label: 'Elder B' },
]

export function MutationTable({ slots }: { slots: MutationSlots | null | undefined }) {
  return (
    <div className="flex flex-col gap-1.5">
      <h4 className="m-0 text-xs font-semibold tracking-wide text-faint uppercase">Mutation</h4>
      <table className="w-full table-fixed border-collapse text-xs">
        <tbody>
          {MUTATION_ROWS.map(({ key, label }) => {
            const names = slots?.[key] ?? []
            return (
              <tr key={key}>
                <th scope="row" className="w-20 py-0.5 text-left font-normal text-mute">
                  {label}
                </th>
                {[0, 1, 2, 3].map((i) => {
                  const name = names[i]
                  return (
                    <td key={i} title={name || undefined} className="px-1 py-0.5 leading-tight break-words">
                      {name ? humanize(name) : '—'}
                    </td>
                  )
                })}
              </tr>
            )
          })}
        </tbody>
      </table>
    </div>
  )
}

export function Tier({ slot }: { slot: GarageSlot }) {
  if (slot.elder) return <Badge variant="warn">Elder</Badge>
  if (slot.prime) return <Badge variant="warn">Prime</Badge>
  return null
}
