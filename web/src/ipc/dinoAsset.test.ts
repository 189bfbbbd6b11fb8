import { afterEach, describe, expect, it, vi } from 'vitest'
import { installContractHost, removeFakeHost } from '../test/fakeHost'
import { serveDinoRoute } from '../test/dinoRoute'
import { fetchDinoAsset } from './dinoAsset'

afterEach(() => {
  removeFakeHost()
  vi.unstubAllGlobals()
})

describe('fetchDinoAsset', () => {
  it('reads the exact bytes from the host route and passes its refusals through', async () => {
    const model = Uint8Array.from({ length: 3 * 256 + 1 }, (_, i) => (i * 7) % 256)
    const host = installContractHost({ state: { dinoAssets: { '/api/assets/dino/rex/body.glb': model } } })
    const fetch = serveDinoRoute(host)
    await expect(fetchDinoAsset('/api/assets/dino/rex/body.glb')).resolves.toEqual(model)
    expect(fetch).toHaveBeenCalledWith('/dino-asset/api/assets/dino/rex/body.glb')
    await expect(fetchDinoAsset('/api/assets/dino/rex/other.glb')).rejects.toBe('Không tải được model')
    await expect(fetchDinoAsset('/api/assets/dino/../secret')).rejects.toBe('Đường dẫn không hợp lệ')
  })

  it('fails with the fixed text when the route cannot be reached or answers nothing', async () => {
    vi.stubGlobal('fetch', vi.fn().mockRejectedValueOnce(new TypeError('Load failed')).mockResolvedValueOnce(new Response('', { status: 500 })))
    await expect(fetchDinoAsset('/assets/dino/catalog.json')).rejects.toBe('Không tải được model')
    await expect(fetchDinoAsset('/assets/dino/catalog.json')).rejects.toBe('Không tải được model')
  })
})
