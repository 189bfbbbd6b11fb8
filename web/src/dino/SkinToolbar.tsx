// The tools above the zone colours: random colours, copy and paste the set as JSON, and the
// species' defaults back.

import { Icon } from '../lib/icons'
import { Button } from '../ui/button'
import { Tooltip } from '../ui/tooltip'

/** The tools answer quicker than the kit's other tooltips: the player reaches for them while colouring. */
export const TOOL_TIP_DELAY_MS = 150

function Tool({ label, icon, onClick, children }: { label: string; icon: 'shuffle' | 'copy' | 'paste' | 'reset'; onClick: () => void; children?: string }) {
  return (
    <Tooltip label={label} delayMs={TOOL_TIP_DELAY_MS}>
      <Button size={children ? 'sm' : 'icon'} variant="ghost" className={children ? undefined : 'size-8'} aria-label={children ?? label} onClick={onClick}>
        <Icon name={icon} size={15} />
        {children}
      </Button>
    </Tooltip>
  )
}

export interface SkinToolbarProps {
  onRandom: () => void
  onCopy: () => void
  onPaste: () => void
  onDefaults: () => void
}

export function SkinToolbar({ onRandom, onCopy, onPaste, onDefaults }: SkinToolbarProps) {
  return (
    // In the menu's two columns the tools can outgrow the row: they wrap under the title.
    <div className="flex flex-wrap items-center gap-1">
      <span className="flex-1 text-sm font-semibold whitespace-nowrap">Vùng màu</span>
      <Tool label="Ngẫu nhiên (bỏ qua vùng đã khoá)" icon="shuffle" onClick={onRandom} />
      <Tool label="Copy JSON" icon="copy" onClick={onCopy}>
        Copy JSON
      </Tool>
      <Tool label="Dán JSON" icon="paste" onClick={onPaste}>
        Dán JSON
      </Tool>
      <Tool label="Về màu mặc định của loài (bỏ qua vùng đã khoá)" icon="reset" onClick={onDefaults} />
    </div>
  )
}
