import { describe, expect, it } from 'vitest'
import { speciesPalettes } from './palettes'
import { effectivePattern, exportSkinJson, keepLocked, parseSkinJson, patternCount, randomPalette, skinErrorText, skinName } from './skins'

const tri = speciesPalettes.Triceratops
const shared = (palette: Record<string, unknown>, extra: Record<string, unknown> = {}) => JSON.stringify({ species: 'Rex', palette, ...extra })
const full = { body: '#B71C1C', markings: '#111111', flank: '#222222', underbelly: '#333333', detail: '#444444', display: '#555555', eyes: '#666666' }

describe('shared colour sets', () => {
  it('writes the fixed keys in order, the zones in editing order and the colours in upper case', () => {
    const text = exportSkinJson('Triceratops', 'F', 3, tri)
    expect(text).toBe(
      [
        '{',
        '  "species": "Triceratops",',
        '  "sex": "female",',
        '  "variation": 0,',
        '  "pattern": 3,',
        '  "theme": 0,',
        '  "renderMode": "standard",',
        '  "palette": {',
        '    "body": "#AB8053",',
        '    "markings": "#423E38",',
        '    "flank": "#69584C",',
        '    "underbelly": "#BFA87E",',
        '    "detail": "#000000",',
        '    "display": "#D86B35",',
        '    "eyes": "#FFFFFF"',
        '  }',
        '}',
      ].join('\n'),
    )
    expect(JSON.parse(exportSkinJson('Triceratops', 'M', 0, tri)).sex).toBe('male')
  })

  it('reads back what it writes', () => {
    expect(parseSkinJson(exportSkinJson('Triceratops', 'F', 2, tri))).toEqual({ sex: 'F', pattern: 2, colors: tri })
  })

  it.each([
    ['text that is not JSON', '{ "palette": ', 'Không đọc được JSON. Hãy dán nguyên đoạn bắt đầu bằng { và kết thúc bằng }.'],
    ['an array', '[1, 2]', 'JSON phải là một đối tượng { … }.'],
    ['a plain string', '"#ffffff"', 'JSON phải là một đối tượng { … }.'],
    ['no palette', '{ "species": "Rex" }', 'Thiếu mục palette.'],
    ['a palette that is a list', '{ "palette": ["#ffffff"] }', 'Thiếu mục palette.'],
    ['five hex digits', shared({ ...full, flank: '#12345' }), 'Màu Sườn (flank) phải là mã 6 ký tự, ví dụ #B71C1C.'],
    ['a missing zone', shared({ ...full, eyes: undefined }), 'Màu Mắt (eyes) phải là mã 6 ký tự, ví dụ #B71C1C.'],
    ['a number for a colour', shared({ ...full, body: 123456 }), 'Màu Thân (body) phải là mã 6 ký tự, ví dụ #B71C1C.'],
    ['two bad zones, the first in editing order', shared({ ...full, display: 'xyz', markings: '#zzzzzz' }), 'Màu Hoa văn (markings) phải là mã 6 ký tự, ví dụ #B71C1C.'],
  ])('refuses %s', (_, text, error) => {
    expect(parseSkinJson(text)).toBe(error)
  })

  it('completes a colour without "#", lower-cases it, and takes the palette keys and colors too', () => {
    const parsed = parseSkinJson(shared({ ...full, display: ' A1B2C3 ' }))
    expect(parsed).toMatchObject({ colors: { maleDisplay: '#a1b2c3', body: '#b71c1c' } })
    const byPaletteKeys = { ...full, display: undefined, maleDisplay: '#0a0b0c' }
    expect(parseSkinJson(JSON.stringify({ colors: byPaletteKeys }))).toMatchObject({ colors: { maleDisplay: '#0a0b0c' } })
  })

  it.each([
    [{ sex: 'female', pattern: 7 }, 'F', 0],
    [{ sex: 'Female', pattern: 4 }, 'F', 4],
    [{ sex: 'male', pattern: 2.5 }, 'M', 0],
    [{ sex: 'F', pattern: '3' }, 'F', 0],
    [{ pattern: -1 }, 'M', 0],
    [{ sex: 1, pattern: 1 }, 'M', 1],
  ])('reads %j as sex %s and pattern %i', (extra, sex, pattern) => {
    expect(parseSkinJson(shared(full, extra))).toMatchObject({ sex, pattern })
  })

  it('draws seven six-digit colours, padding small values', () => {
    const values = [0, 0.5, 1 - 2 ** -24, 0.000001, 0.25, 0.75, 0.1]
    let i = 0
    const palette = randomPalette(() => values[i++])
    expect(Object.values(palette)).toEqual(['#000000', '#800000', '#ffffff', '#000010', '#400000', '#c00000', '#199999'])
  })
})

describe('editing rules', () => {
  it('keeps locked zones when a whole palette changes', () => {
    const next = randomPalette(() => 0.5)
    const out = keepLocked(tri, next, new Set(['markings', 'eyes'] as const))
    expect(out).toEqual({ ...next, markings: tri.markings, eyes: tri.eyes })
  })

  it.each([
    [undefined, 5],
    [{}, 1],
    [{ '1': 'a', '2': 'b' }, 2],
    [{ a: '', b: '', c: '', d: '', e: '', f: '' }, 5],
  ])('patterns %j offer %i', (patterns, count) => {
    expect(patternCount(patterns)).toBe(count)
  })

  it('previews and saves the last pattern a species offers', () => {
    expect(effectivePattern(4, 2)).toBe(1)
    expect(effectivePattern(1, 5)).toBe(1)
  })

  it.each([
    ['', 'Nháp chưa đặt tên'],
    ['   ', 'Nháp chưa đặt tên'],
    ['  Nâu rừng ', 'Nâu rừng'],
    ['Đ'.repeat(45), 'Đ'.repeat(40)],
  ])('names %j as %j', (typed, name) => {
    expect(skinName(typed)).toBe(name)
  })

  it.each([
    [401, 'bỏ qua', 'Web chưa nhận đăng nhập của app.'],
    [429, null, 'Thao tác quá nhanh, thử lại sau.'],
    [400, 'Bộ màu không hợp lệ.', 'Bộ màu không hợp lệ.'],
    [500, undefined, 'Không thực hiện được.'],
  ])('status %i with %s reads %s', (status, error, text) => {
    expect(skinErrorText(status, error)).toBe(text)
  })
})
