// The small forms that open inside a garage slot: its new name, and the yes-or-no before a swap
// or a delete.

import { useState } from 'react'
import { Button } from '../ui/button'
import { Input } from '../ui/input'
import type { GarageSlot } from './garage'

export function RenameForm({ slot, onSave, onClose }: { slot: GarageSlot; onSave: (name: string) => void; onClose: () => void }) {
  const [text, setText] = useState(slot.name ?? '')
  return (
    <form
      className="flex items-center gap-2"
      onSubmit={(e) => {
        e.preventDefault()
        onSave(text.trim())
      }}
    >
      <Input
        autoFocus
        aria-label="Tên khủng long"
        maxLength={24}
        placeholder={slot.species}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault()
            e.stopPropagation()
            onClose()
          }
        }}
        className="h-9"
      />
      <Button type="submit" size="sm" variant="amber">
        Lưu
      </Button>
      <Button size="sm" variant="ghost" onClick={onClose}>
        Huỷ
      </Button>
    </form>
  )
}

export function ConfirmRow({ text, confirmLabel, danger, disabled, onConfirm, onCancel }: {
  text: string
  confirmLabel: string
  danger?: boolean
  disabled: boolean
  onConfirm: () => void
  onCancel: () => void
}) {
  return (
    <div role="group" aria-label={text} className="flex flex-wrap items-center gap-2 rounded-lg bg-panel-2 px-3 py-2 text-sm">
      <span className="flex-1">{text}</span>
      <Button size="sm" variant="ghost" onClick={onCancel}>
        Huỷ
      </Button>
      <Button size="sm" variant={danger ? 'destructive' : 'amber'} disabled={disabled} onClick={onConfirm}>
        {confirmLabel}
      </Button>
    </div>
  )
}
