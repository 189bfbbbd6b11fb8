import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { serveDinoRoute } from '../test/dinoRoute'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'
import { CATALOG_PATH, dinoAsset, dinoAssetUrl, findSpecies, loadDinoCatalog, resetDinoAssets } from './assets'

const MODEL = '/api/assets/dino/triceratops/Triceratops.glb'
const catalogBytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value))
const entry = { glbModel: MODEL, patterns: { '1': '/api/assets/dino/triceratops/T_1.png' } }

let host: ContractHost
let fetch: ReturnType<typeof serveDinoRoute>
beforeEach(() => {
  resetDinoAssets()
  host = installContractHost()
  fetch = serveDinoRoute(host)
})
afterEach(() => {
  removeFakeHost()
  vi.useRealTimers()
  vi.unstubAllGlobals()
})
const asks = (path: string) => fetch.mock.calls.filter(([url]) => url === `/dino-asset${path}`).length

describe('dino files', () => {
  it('asks the host once per path while the request succeeds', async () => {
    host.state.dinoAssets[MODEL] = new Uint8Array([1, 2, 3])
    const [a, b] = await Promise.all([dinoAsset(MODEL), dinoAsset(MODEL)])
    expect(a).toEqual(new Uint8Array([1, 2, 3]))
    expect(b).toBe(a)
    await dinoAsset(MODEL)
    expect(asks(MODEL)).toBe(1)
  })

  it('asks again after a refusal', async () => {
    await expect(dinoAsset(MODEL)).rejects.toBe('Không tải được model')
    host.state.dinoAssets[MODEL] = new Uint8Array([7])
    await expect(dinoAsset(MODEL)).resolves.toEqual(new Uint8Array([7]))
    expect(asks(MODEL)).toBe(2)
  })

  it('shares one blob URL per path', async () => {
    host.state.dinoAssets[MODEL] = new Uint8Array([1])
    const created = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:one')
    await expect(Promise.all([dinoAssetUrl(MODEL), dinoAssetUrl(MODEL)])).resolves.toEqual(['blob:one', 'blob:one'])
    expect(created).toHaveBeenCalledTimes(1)
  })
})

describe('catalogue', () => {
  it('loads once for every caller and finds species regardless of case', async () => {
    host.state.dinoAssets[CATALOG_PATH] = catalogBytes({ Triceratops: entry })
    const [a, b] = await Promise.all([loadDinoCatalog(), loadDinoCatalog()])
    expect(b).toBe(a)
    expect(findSpecies(a, 'triceratops')).toEqual(entry)
    expect(findSpecies(a, 'TRICERATOPS')).toEqual(entry)
    expect(findSpecies(a, 'Stegosaurus')).toBeUndefined()
    expect(asks(CATALOG_PATH)).toBe(1)
  })

  it('retries after 1, 3 and 8 s, then fails and lets the next caller start over', async () => {
    vi.useFakeTimers()
    const loading = loadDinoCatalog()
    const failed = expect(loading).rejects.toBe('Không tải được model')
    await vi.advanceTimersByTimeAsync(12_000)
    await failed
    expect(asks(CATALOG_PATH)).toBe(4)
    host.state.dinoAssets[CATALOG_PATH] = catalogBytes({ Triceratops: entry })
    await expect(loadDinoCatalog()).resolves.toEqual({ Triceratops: entry })
  })

  it('gives each attempt 30 s', async () => {
    vi.useFakeTimers()
    fetch.mockImplementation(() => new Promise(() => {}))
    const loading = loadDinoCatalog()
    loading.catch(() => {})
    await vi.advanceTimersByTimeAsync(29_999)
    expect(asks(CATALOG_PATH)).toBe(1)
    await vi.advanceTimersByTimeAsync(1 + 1000)
    expect(asks(CATALOG_PATH)).toBe(2)
  })
})
