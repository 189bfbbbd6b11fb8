// The profile card face: a fixed 1200 x 750 journal page scaled to its box.

import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react'
import { useDinoSnapshot } from '../dino/snapshots'
import { fieldFontPx, mottoFontPx, nameFontPx, sexLabel, type CardView } from './cardText'
import { Isolate } from '../ui/isolate'
import { initialOf } from '../lib/format'

export const CARD_BACKGROUND = '/card/nhat-ky.webp'
export const CARD_LOGO = '/brand/logo-round.png'
const FACE_W = 1200
const FACE_H = 750
const INK = '#142620'

/** A key name drawn as a small key cap. */
export function KeyCap({ children }: { children: ReactNode }) {
  return (
    <kbd className="inline-flex h-6 min-w-7 items-center justify-center rounded-md border border-line-2 bg-ink px-1.5 font-sans text-[11px] font-bold text-bone">
      {children}
    </kbd>
  )
}

/** The name's initial on the card's green: the picture until a photo or a species picture is there. */
function Initial({ name }: { name: string }) {
  return (
    <span className="absolute inset-0 flex items-center justify-center font-display" style={{ fontWeight: 800, fontSize: 80, color: '#efe6c6' }}>
      {initialOf(name)}
    </span>
  )
}

/** The species picture from the dino snapshots, the initial while it is made or where none can be. */
function SpeciesPicture({ species, name }: { species: string; name: string }) {
  const image = useDinoSnapshot(species)
  if (!image) return <Initial name={name} />
  return <img src={image} alt={species} draggable={false} className="absolute inset-0 size-full object-cover" />
}

/** The card's 154 x 154 picture: the player's photo, the species of the dino played, or the name's initial. */
export function CardAvatar({ card }: { card: CardView }) {
  const photo = card.avatar === 'steam' && card.photo ? card.photo : null
  const species = card.avatar === 'dino' && card.species ? card.species : null
  return (
    <div
      data-card-avatar={photo ? 'photo' : species ? 'species' : 'initial'}
      className="relative overflow-hidden"
      style={{
        width: 154,
        height: 154,
        outline: '1px solid rgba(66,44,22,.45)',
        background: photo ? '#1f4a39' : 'linear-gradient(160deg,#2a6a5c,#10302a)',
      }}
    >
      {photo ? (
        <img src={photo} alt="" draggable={false} className="absolute inset-0 size-full object-cover" />
      ) : species ? (
        <SpeciesPicture species={species} name={card.name} />
      ) : (
        <Initial name={card.name} />
      )}
    </div>
  )
}

const abs = (left: number, top: number, width?: number, height?: number): CSSProperties => ({
  position: 'absolute',
  left,
  top,
  width,
  height,
})

const oneLine: CSSProperties = { whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }

const labelStyle: CSSProperties = {
  ...oneLine,
  fontWeight: 600,
  fontSize: 15,
  letterSpacing: '0.14em',
  color: '#4a3418',
  lineHeight: '20px',
}

const valueStyle = (characters: number): CSSProperties => ({
  ...oneLine,
  fontWeight: 600,
  color: INK,
  lineHeight: '40px',
  fontSize: fieldFontPx(characters),
})

const faded = <span style={{ opacity: 0.4 }}>—</span>

/** A labelled field; (left, top) is where its value sits, the label 30 px above. */
function Field({ left, top, label, characters, children }: { left: number; top: number; label: string; characters: number; children: ReactNode }) {
  return (
    <>
      <div style={{ ...abs(left, top - 30, 260, 20), ...labelStyle }}>{label}</div>
      <div data-field={label} style={{ ...abs(left, top, 262, 40), ...valueStyle(characters) }}>
        {characters > 0 ? children : faded}
      </div>
    </>
  )
}

function TextField({ left, top, label, value }: { left: number; top: number; label: string; value: string }) {
  return (
    <Field left={left} top={top} label={label} characters={[...value].length}>
      <Isolate>{value}</Isolate>
    </Field>
  )
}

/** The clan's name with its tag in the clan's colour; the tag counts as its length + 3. */
function ClanField({ clan }: { clan: CardView['clan'] }) {
  const name = clan?.name ?? ''
  const tag = clan?.tag ?? ''
  return (
    <Field left={74} top={560} label="CLAN" characters={[...name].length + (tag ? [...tag].length + 3 : 0)}>
      <Isolate>{name}</Isolate>
      {tag && (
        <span style={{ color: `color-mix(in srgb, ${clan?.color || INK} 40%, ${INK})` }}>{' ['}
          <Isolate>{tag}</Isolate>]
        </span>
      )}
    </Field>
  )
}

/** Tracks the box width; the face is drawn at 1200 px and zoomed to fit. */
function useZoom(): [React.RefObject<HTMLDivElement | null>, number] {
  const box = useRef<HTMLDivElement>(null)
  const [zoom, setZoom] = useState(0.0001)
  useLayoutEffect(() => {
    const el = box.current
    if (!el || typeof ResizeObserver === 'undefined') return
    const measure = () => {
      // The laid-out width: a transform on the way (a card scaling in as it opens) must not
      // shrink the face for good, as the box's layout size does not change when it ends.
      const w = parseFloat(getComputedStyle(el).width)
      if (w > 0) setZoom(w / FACE_W)
    }
    measure()
    const observer = new ResizeObserver(measure)
    observer.observe(el)
    return () => observer.disconnect()
  }, [])
  return [box, zoom]
}

export function ProfileCard({ card, children }: { card: CardView; children?: ReactNode }) {
  const [box, zoom] = useZoom()
  const clanRow = Boolean(card.clan) || (card.level !== null && card.level !== undefined)
  const sex = sexLabel(card.sex)
  const name = card.name || '—'
  return (
    <div
      ref={box}
      role="img"
      aria-label={`Thẻ hồ sơ của ${card.name || 'người chơi'}`}
      data-profile-card=""
      className="relative w-full overflow-hidden rounded-[14px] shadow-[0_18px_40px_rgba(0,0,0,0.55)]"
      style={{ aspectRatio: '8 / 5' }}
    >
      <div
        className="font-sans"
        style={{ ...abs(0, 0, FACE_W, FACE_H), transform: `scale(${zoom})`, transformOrigin: '0 0', color: INK }}
      >
        <img src={CARD_BACKGROUND} alt="" draggable={false} style={{ ...abs(0, 0, FACE_W, FACE_H), objectFit: 'fill' }} />
        <div
          style={{
            ...abs(66, 59, 178, 202),
            transform: 'rotate(-5deg)',
            filter: 'drop-shadow(3px 6px 8px rgba(0,0,0,.4))',
            background: '#faf5e6',
            borderRadius: 6,
          }}
        >
          <div style={abs(12, 12)}>
            <CardAvatar card={card} />
          </div>
          <span style={{ ...abs(-28, -6, 78, 26), transform: 'rotate(38deg)', background: 'rgba(47,138,125,.82)', boxShadow: '0 1px 2px rgba(0,0,0,.25)' }} />
          <span style={{ ...abs(129, 180, 72, 26), transform: 'rotate(-34deg)', background: 'rgba(217,187,114,.85)', boxShadow: '0 1px 2px rgba(0,0,0,.25)' }} />
        </div>
        <img src={CARD_LOGO} alt="" draggable={false} style={{ ...abs(1112, 662, 40, 40), opacity: 0.85 }} />
        <div
          data-card-name=""
          className="font-display"
          style={{ ...abs(290, 86, 540, 90), ...oneLine, fontWeight: 800, fontSize: nameFontPx(name), lineHeight: '90px' }}
        >
          <Isolate>{name}</Isolate>
        </div>
        <div style={{ ...abs(292, 186, 420, 40), ...oneLine, fontWeight: 600, fontSize: 26, color: '#0f4a42', lineHeight: '40px' }}>
          {card.species ?? ''}
        </div>
        <TextField left={74} top={332} label="GIỚI TÍNH" value={sex === '—' ? '' : sex} />
        <TextField left={344} top={332} label="TRƯỞNG THÀNH" value={card.growth} />
        <TextField left={74} top={446} label="NGÀY SINH" value={card.birth} />
        <TextField left={344} top={446} label="TEAM" value={card.team} />
        {clanRow && (
          <>
            <ClanField clan={card.clan} />
            <TextField left={344} top={560} label="CẤP ĐỘ" value={card.level === null || card.level === undefined ? '' : String(card.level)} />
          </>
        )}
        {card.motto && (
          <div
            data-card-motto=""
            className="font-display"
            style={{
              position: 'absolute',
              left: 74,
              bottom: clanRow ? 58 : 80,
              width: 520,
              fontWeight: 600,
              color: '#0a3730',
              lineHeight: 1.18,
              fontSize: mottoFontPx(card.motto, clanRow),
              ...(clanRow
                ? { display: '-webkit-box', WebkitLineClamp: 2, WebkitBoxOrient: 'vertical' as const, overflow: 'hidden' }
                : {}),
            }}
          >
            “<Isolate>{card.motto}</Isolate>”
          </div>
        )}
        {children}
      </div>
    </div>
  )
}
