import { afterEach, describe, expect, it } from 'vitest'
import { installContractHost, installFakeHost, removeFakeHost } from '../test/fakeHost'
import { decodeBase64, fetchDinoAsset } from './dinoAsset'

afterEach(removeFakeHost)

describe('fetchDinoAsset', () => {
  it('turns the host base64 answer back into the exact bytes', async () => {
    const host = installFakeHost({ dino_asset: 'AP/+Z2xURg==' })
    const bytes = await fetchDinoAsset('/api/assets/dino/rex/body.glb')
    expect(bytes).toBeInstanceOf(Uint8Array)
    expect([...bytes]).toEqual([0, 255, 254, 0x67, 0x6c, 0x54, 0x46])
    expect(host.calls).toEqual([{ cmd: 'dino_asset', args: { path: '/api/assets/dino/rex/body.glb' } }])
  })

  it('keeps every byte value of a larger file', () => {
    const all = Uint8Array.from({ length: 3 * 256 + 1 }, (_, i) => (i * 7) % 256)
    const text = btoa(String.fromCharCode(...all))
    expect(decodeBase64(text)).toEqual(all)
    expect(decodeBase64('')).toEqual(new Uint8Array())
  })

  it('passes the contract host files and refusals through', async () => {
    const model = new Uint8Array([0x67, 0x6c, 0x54, 0x46, 2, 0, 0, 0])
    installContractHost({ state: { dinoAssets: { '/api/assets/dino/rex/body.glb': model } } })
    await expect(fetchDinoAsset('/api/assets/dino/rex/body.glb')).resolves.toEqual(model)
    await expect(fetchDinoAsset('/api/assets/dino/rex/other.glb')).rejects.toBe('Không tải được model')
    await expect(fetchDinoAsset('/api/assets/dino/../secret')).rejects.toBe('Đường dẫn không hợp lệ')
  })
})
