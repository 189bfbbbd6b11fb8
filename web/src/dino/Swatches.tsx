// A skin's colours as a small fan of tiles, and a stored dino's thumbnail.

import { Icon } from '../lib/icons'
import { cn } from '../ui/cn'
import type { PaletteKey, SkinPalette } from './palettes'
import { useDinoSnapshot } from './snapshots'

const SWATCHES: { key: PaletteKey; label: string }[] = [
  { key: 'body', label: 'Thân' },
  { key: 'flank', label: 'Sườn' },
  { key: 'underbelly', label: 'Bụng' },
  { key: 'markings', label: 'Vằn' },
  { key: 'detail', label: 'Chi tiết' },
  { key: 'eyes', label: 'Mắt' },
]

export function SkinSwatches({ skin, className }: { skin: SkinPalette; className?: string }) {
  return (
    <span role="img" aria-label="Màu da" className={cn('inline-flex items-center pl-1', className)}>
      {SWATCHES.map(({ key, label }, i) => (
        <span
          key={key}
          title={label}
          className="-ml-1 inline-block size-3.5 rounded-[4px] border border-black/40"
          style={{ background: skin[key], transform: `rotate(${(i - 2.5) * 4}deg)` }}
        />
      ))}
    </span>
  )
}

export function DinoThumb({ species, skin, className = 'size-10' }: { species: string; skin?: SkinPalette | null; className?: string }) {
  const image = useDinoSnapshot(species, skin ?? undefined)
  return (
    <span className={cn('flex shrink-0 items-center justify-center overflow-hidden rounded-lg bg-panel-2', className)}>
      {image === undefined ? (
        <span role="status" aria-label="Đang tạo ảnh" className="block size-4 animate-spin rounded-full border-2 border-white/15 border-t-amber" />
      ) : image ? (
        <img src={image} alt="" draggable={false} className="size-full object-cover" />
      ) : (
        <Icon name="paw" size={16} className="text-faint" />
      )}
    </span>
  )
}
