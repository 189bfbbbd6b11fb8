import { act, cleanup, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { serveDinoRoute } from '../test/dinoRoute'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'
import { CATALOG_PATH, resetDinoAssets } from './assets'
import { speciesPalettes } from './palettes'
import { SHOT_PREFIX } from './shotStorage'

const engine = vi.hoisted(() => ({ loads: 0, snapshotDino: vi.fn() }))
vi.mock('./engine', () => {
  engine.loads += 1
  return { snapshotDino: engine.snapshotDino, toPalette: (p: unknown) => p }
})
const { dinoSnapshot, resetSnapshots, snapshotKey, useDinoSnapshot } = await import('./snapshots')

const palette = speciesPalettes.Triceratops
let host: ContractHost
beforeEach(() => {
  resetDinoAssets()
  resetSnapshots()
  localStorage.clear()
  engine.snapshotDino.mockReset()
  host = installContractHost()
  serveDinoRoute(host)
  host.state.dinoAssets[CATALOG_PATH] = new TextEncoder().encode(
    JSON.stringify({ Triceratops: { glbModel: '/api/assets/dino/t/T.glb', patterns: { '1': '/api/assets/dino/t/P.png' } } }),
  )
})
afterEach(() => {
  cleanup()
  removeFakeHost()
  vi.unstubAllGlobals()
})

function Thumb({ species, skin }: { species: string; skin?: typeof palette }) {
  const image = useDinoSnapshot(species, skin)
  return <div data-testid="thumb">{image === undefined ? 'loading' : image === null ? 'none' : image}</div>
}

describe('dino snapshots', () => {
  it('renders once for two callers of one species and palette, and stores the image', async () => {
    engine.snapshotDino.mockResolvedValue('data:image/webp;base64,AAA')
    const [a, b] = await Promise.all([dinoSnapshot('Triceratops', palette), dinoSnapshot('Triceratops', palette)])
    expect([a, b]).toEqual(['data:image/webp;base64,AAA', 'data:image/webp;base64,AAA'])
    expect(engine.snapshotDino).toHaveBeenCalledTimes(1)
    expect(localStorage.getItem(SHOT_PREFIX + snapshotKey('Triceratops', palette))).toBe(a)
  })

  it('renders again on the next call after a failed render', async () => {
    engine.snapshotDino.mockRejectedValueOnce(new Error('empty')).mockResolvedValue('data:image/webp;base64,BBB')
    await expect(dinoSnapshot('Triceratops', palette)).resolves.toBeNull()
    await expect(dinoSnapshot('Triceratops', palette)).resolves.toBe('data:image/webp;base64,BBB')
    expect(engine.snapshotDino).toHaveBeenCalledTimes(2)
  })

  it('gives none for a species the catalogue lacks, without rendering', async () => {
    await expect(dinoSnapshot('Pteranodon', palette)).resolves.toBeNull()
    expect(engine.snapshotDino).not.toHaveBeenCalled()
  })

  it('paints a stored thumbnail on the first render without the 3D engine', () => {
    const loadsBefore = engine.loads
    localStorage.setItem(SHOT_PREFIX + snapshotKey('Triceratops', palette), 'data:image/webp;base64,OLD')
    render(<Thumb species="Triceratops" />)
    expect(screen.getByTestId('thumb').textContent).toBe('data:image/webp;base64,OLD')
    expect(engine.snapshotDino).not.toHaveBeenCalled()
    expect(engine.loads).toBe(loadsBefore)
  })

  it('uses the exact-name palette, else the fallback, and shows none when nothing can be drawn', async () => {
    engine.snapshotDino.mockRejectedValue(new Error('empty'))
    render(<Thumb species="triceratops" />)
    expect(screen.getByTestId('thumb').textContent).toBe('loading')
    await act(async () => {})
    await vi.waitFor(() => expect(screen.getByTestId('thumb').textContent).toBe('none'))
    // Lower case finds the catalogue entry but not the palette table.
    const [, used] = engine.snapshotDino.mock.calls[0]
    expect(used).not.toEqual(palette)
    expect(used.body).toBe('#6b5a3e')
  })
})
