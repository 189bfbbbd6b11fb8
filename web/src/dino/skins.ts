// Saved skins on the web service, the colour zones as the editor and the game name them, and the
// JSON text that players pass each other to share a colour set.

import { webApi } from '../ipc/webApi'
import { NOT_SIGNED_IN, type ActionReply } from './garage'
import { paletteKeys, type PaletteKey, type SkinPalette } from './palettes'

export type Sex = 'M' | 'F'

export interface SavedSkin {
  id: string
  name: string
  species: string
  sex: Sex
  pattern: number
  colors: SkinPalette
}

export interface Zone {
  key: PaletteKey
  label: string
  game: string
  json: string
}

/** The zones in editing order; `json` is the key of the shared JSON text. */
export const ZONES: Zone[] = [
  { key: 'body', label: 'Thân', game: 'Body', json: 'body' },
  { key: 'markings', label: 'Hoa văn', game: 'Markings', json: 'markings' },
  { key: 'flank', label: 'Sườn', game: 'Flank', json: 'flank' },
  { key: 'underbelly', label: 'Bụng', game: 'Underbelly', json: 'underbelly' },
  { key: 'detail', label: 'Chi tiết', game: 'Detail', json: 'detail' },
  { key: 'maleDisplay', label: 'Phô diễn đực', game: 'Display', json: 'display' },
  { key: 'eyes', label: 'Mắt', game: 'Eyes', json: 'eyes' },
]

export const PATTERN_LETTERS = ['A', 'B', 'C', 'D', 'E']
export const DEFAULT_SKIN_NAME = 'Nháp chưa đặt tên'
export const SKIN_NAME_MAX = 40

/** How many patterns a species offers: its pattern textures, 1 to 5; 5 when not known. */
export function patternCount(patterns: Record<string, string> | undefined): number {
  if (!patterns) return PATTERN_LETTERS.length
  return Math.min(PATTERN_LETTERS.length, Math.max(1, Object.keys(patterns).length))
}

export const effectivePattern = (chosen: number, count: number) => Math.min(chosen, count - 1)

/** The name a saved skin is stored under: the trimmed text cut to the limit, else the default. */
export function skinName(typed: string): string {
  const trimmed = [...typed.trim()].slice(0, SKIN_NAME_MAX).join('')
  return trimmed === '' ? DEFAULT_SKIN_NAME : trimmed
}

export function exportSkinJson(species: string, sex: Sex, pattern: number, colours: SkinPalette): string {
  const palette: Record<string, string> = {}
  for (const zone of ZONES) palette[zone.json] = colours[zone.key].toUpperCase()
  return JSON.stringify(
    { species, sex: sex === 'F' ? 'female' : 'male', variation: 0, pattern, theme: 0, renderMode: 'standard', palette },
    null,
    2,
  )
}

export type ParsedSkin = { sex: Sex; pattern: number; colors: SkinPalette }

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

/** A shared colour set read from its JSON text, or the text of the first thing wrong with it. */
export function parseSkinJson(text: string): string | ParsedSkin {
  let value: unknown
  try {
    value = JSON.parse(text)
  } catch {
    return 'Không đọc được JSON. Hãy dán nguyên đoạn bắt đầu bằng { và kết thúc bằng }.'
  }
  if (!isObject(value)) return 'JSON phải là một đối tượng { … }.'
  const source = isObject(value.palette) ? value.palette : isObject(value.colors) ? value.colors : null
  if (!source) return 'Thiếu mục palette.'
  const colors = {} as SkinPalette
  for (const zone of ZONES) {
    const raw = source[zone.json] ?? source[zone.key]
    const trimmed = typeof raw === 'string' ? raw.trim() : null
    const colour = trimmed === null ? null : (trimmed.startsWith('#') ? trimmed : `#${trimmed}`).toLowerCase()
    if (colour === null || !/^#[0-9a-f]{6}$/.test(colour)) {
      return `Màu ${zone.label} (${zone.json}) phải là mã 6 ký tự, ví dụ #B71C1C.`
    }
    colors[zone.key] = colour
  }
  const sex: Sex = typeof value.sex === 'string' && /^f/i.test(value.sex) ? 'F' : 'M'
  const p = value.pattern
  const pattern = typeof p === 'number' && Number.isInteger(p) && p >= 0 && p <= 4 ? p : 0
  return { sex, pattern, colors }
}

export function randomPalette(random: () => number = Math.random): SkinPalette {
  const out = {} as SkinPalette
  for (const key of paletteKeys) out[key] = `#${Math.floor(random() * 0x1000000).toString(16).padStart(6, '0')}`
  return out
}

export function skinErrorText(status: number, error: string | undefined | null): string {
  if (status === 401) return NOT_SIGNED_IN
  if (status === 429) return 'Thao tác quá nhanh, thử lại sau.'
  return error || 'Không thực hiện được.'
}

/** `colours` with every zone that is not locked taken from `next`. */
export function keepLocked(colours: SkinPalette, next: SkinPalette, locked: ReadonlySet<PaletteKey>): SkinPalette {
  const out = { ...next }
  for (const key of locked) out[key] = colours[key]
  return out
}

const skinPath = (id: string) => `/api/skins/${encodeURIComponent(id)}`

type SkinReply = { skin?: SavedSkin; error?: string }
type SkinBody = { colors: SkinPalette; sex: Sex; pattern: number; name: string }

export const skinRequests = {
  list: () => webApi<{ skins?: SavedSkin[] }>('GET', '/api/skins'),
  create: (species: string, body: SkinBody) => webApi<SkinReply>('POST', '/api/skins', { species, ...body }),
  update: (id: string, body: SkinBody) => webApi<SkinReply>('PATCH', skinPath(id), body),
  remove: (id: string) => webApi<ActionReply>('DELETE', skinPath(id)),
  apply: (colors: SkinPalette, pattern: number) => webApi<ActionReply>('POST', '/api/player/skin', { colors, pattern }),
}
