// The two actions on the dino being played: unstick it, or slay it after a confirmation.

import { useState } from 'react'
import { Icon } from '../lib/icons'
import { Button } from '../ui/button'
import { ConfirmDialog } from '../ui/dialog'
import type { PlayerAction } from './garage'

export function PlayerActions({ playing, acting, act }: { playing: boolean; acting: boolean; act: (action: PlayerAction) => Promise<void> }) {
  const [slayOpen, setSlayOpen] = useState(false)
  return (
    <>
      {playing && (
        <div className="flex items-center gap-2 rounded-lg bg-panel-2 px-3 py-2 text-sm">
          <span className="flex-1 text-mute">Khủng long đang chơi</span>
          <Button size="sm" variant="outline" disabled={acting} onClick={() => void act('unstuck')}>
            <Icon name="lifebuoy" size={15} />
            Thoát kẹt
          </Button>
          <Button size="sm" variant="destructive" disabled={acting} onClick={() => setSlayOpen(true)}>
            <Icon name="skull" size={15} />
            Slay
          </Button>
        </div>
      )}
      <ConfirmDialog
        open={slayOpen}
        title="Slay khủng long đang chơi?"
        body="Khủng long hiện tại sẽ chết ngay, không lấy lại được."
        confirmLabel="Slay"
        danger
        onCancel={() => setSlayOpen(false)}
        onConfirm={() => {
          setSlayOpen(false)
          void act('slay')
        }}
      />
    </>
  )
}
