import { describe, expect, it } from 'vitest'
import { defaultPalette } from './palettes'
import { editingReducer, freshEditing, type Editing, type EditingAction } from './skinEditing'
import { DEFAULT_SKIN_NAME, type SavedSkin } from './skins'

const draft = (over: Partial<SavedSkin> = {}): SavedSkin => ({
  id: 'd1',
  name: 'Nâu rừng',
  species: 'Triceratops',
  sex: 'F',
  pattern: 2,
  colors: { ...defaultPalette },
  ...over,
})

const editingTrike: Editing = { ...freshEditing({ species: 'Triceratops', sex: 'M' }), name: 'đang sửa' }
const editingDraft: Editing = { ...editingTrike, openId: 'd1' }

describe('the colour set being edited', () => {
  it.each<{ name: string; from: Editing; action: EditingAction; expected: Partial<Editing> }>([
    { name: 'a draft of the species in play is edited in place', from: editingTrike, action: { type: 'open', skin: draft() }, expected: { openId: 'd1', name: 'Nâu rừng', sex: 'F', pattern: 2 } },
    { name: "another species' draft is only a starting point", from: editingTrike, action: { type: 'open', skin: draft({ species: 'Stegosaurus' }) }, expected: { openId: null, pattern: 2 } },
    { name: 'a draft with the default name opens with the field empty', from: editingTrike, action: { type: 'open', skin: draft({ name: DEFAULT_SKIN_NAME }) }, expected: { name: '' } },
    { name: 'a pasted set is a new draft', from: editingDraft, action: { type: 'load', colours: defaultPalette, sex: 'F', pattern: 1 }, expected: { openId: null, sex: 'F', pattern: 1, name: 'đang sửa' } },
    { name: 'removing the open draft leaves the colours as a new draft', from: editingDraft, action: { type: 'removed', id: 'd1' }, expected: { openId: null, name: 'đang sửa' } },
    { name: 'removing another draft changes nothing', from: editingDraft, action: { type: 'removed', id: 'd2' }, expected: { openId: 'd1' } },
  ])('$name', ({ from, action, expected }) => {
    expect(editingReducer(from, action)).toMatchObject(expected)
  })
})
