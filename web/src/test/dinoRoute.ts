// The host's dino route for page tests: fetch("/dino-asset" + path) answered from a contract
// host's `dinoAssets`, with the host's checks on the path and its refusal texts.
import { vi } from 'vitest'
import type { ContractHost } from './fakeHost'

const PART = '[A-Za-z0-9][A-Za-z0-9._-]{0,95}'
const MODEL = new RegExp(`^/api/assets/dino/${PART}/${PART}$`)

export function serveDinoRoute(host: ContractHost) {
  const fetch = vi.fn(async (input: RequestInfo | URL) => {
    const url = String(input)
    if (!url.startsWith('/dino-asset/')) throw new TypeError('Load failed')
    const path = url.slice('/dino-asset'.length)
    if (path !== '/assets/dino/catalog.json' && !MODEL.test(path)) return new Response('Đường dẫn không hợp lệ', { status: 404 })
    const bytes = host.state.dinoAssets[path]
    if (!bytes) return new Response('Không tải được model', { status: 404 })
    return new Response(bytes as BodyInit, { status: 200 })
  })
  vi.stubGlobal('fetch', fetch)
  return fetch
}
