// The colour set being edited: species, pattern, sex, zone colours, the saved draft it came from
// and its name, changed only through the editor's actions.

import { defaultPalette, speciesPalettes, type SkinPalette } from './palettes'
import { DEFAULT_SKIN_NAME, type SavedSkin, type Sex } from './skins'

export interface PlayedDino {
  species: string
  sex: Sex
}

export interface Editing {
  species: string | null
  pattern: number
  sex: Sex
  colours: SkinPalette
  /** The saved draft being edited, so saving updates it instead of adding one. */
  openId: string | null
  name: string
}

export const freshEditing = (dino: PlayedDino | null): Editing => ({
  species: dino?.species ?? null,
  pattern: 0,
  sex: dino?.sex ?? 'M',
  colours: dino ? speciesPalettes[dino.species] : defaultPalette,
  openId: null,
  name: '',
})

export type EditingAction =
  /** Starts over from the species' defaults. */
  | { type: 'fresh'; dino: PlayedDino | null }
  | { type: 'change'; change: Partial<Pick<Editing, 'pattern' | 'sex' | 'colours' | 'name'>> }
  /** A saved draft opened: one of another species is only a starting point, saved as a new draft. */
  | { type: 'open'; skin: SavedSkin }
  /** A shared colour set pasted in: a new draft. */
  | { type: 'load'; colours: SkinPalette; sex: Sex; pattern: number }
  | { type: 'saved'; id: string }
  | { type: 'removed'; id: string }

export function editingReducer(state: Editing, action: EditingAction): Editing {
  switch (action.type) {
    case 'fresh':
      return freshEditing(action.dino)
    case 'change':
      return { ...state, ...action.change }
    case 'open': {
      const { skin } = action
      return {
        ...state,
        colours: { ...skin.colors },
        pattern: skin.pattern,
        sex: skin.sex === 'F' ? 'F' : 'M',
        openId: skin.species === (state.species ?? '') ? skin.id : null,
        name: skin.name === DEFAULT_SKIN_NAME ? '' : skin.name,
      }
    }
    case 'load':
      return { ...state, colours: action.colours, sex: action.sex, pattern: action.pattern, openId: null }
    case 'saved':
      return { ...state, openId: action.id }
    case 'removed':
      return state.openId === action.id ? { ...state, openId: null } : state
  }
}
