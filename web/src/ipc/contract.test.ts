import { describe, expect, it } from 'vitest'
import { commands, events, MAIN_VISIBLE, OVERLAY_PING } from './commands'
import contract from './contract.json'
import { currentWindow } from './shell'
import { webApi } from './webApi'
import { installContractHost, installFakeHost, proxyPathAllowed, removeFakeHost } from '../test/fakeHost'

// The host's tests check contract.json against the host's own tables; these
// check the pages and their fake host against contract.json, so neither side
// can drift from the other unnoticed.

const sorted = (names: Iterable<string>) => [...new Set(names)].sort()

describe('the bridge contract', () => {
  it('names every command the pages send, and no other', async () => {
    const host = installFakeHost()
    const sends: (() => Promise<unknown>)[] = [
      ...Object.values(commands).map((send) => () => (send as (...a: unknown[]) => Promise<unknown>)()),
      () => webApi('GET', '/api/me/card'),
      ...Object.entries(currentWindow())
        .filter(([key, op]) => typeof op === 'function' && key !== 'onResized' && key !== 'onComposited')
        .map(([, op]) => op as () => Promise<unknown>),
    ]
    await Promise.allSettled(sends.map((send) => send()))
    removeFakeHost()
    // The files that "dino_asset" answers reach the pages raw through the host's own route
    // (ipc/dinoAsset.ts), not through the bridge.
    expect(sorted([...host.calls.map((c) => c.cmd), 'dino_asset'])).toEqual(sorted([...contract.commands, ...contract.shellCommands]))
  })

  it('names every event the pages follow, and no other', async () => {
    const host = installFakeHost()
    const subscribed: string[] = []
    const listen = host.listen
    host.listen = (event, handler) => {
      subscribed.push(event)
      return listen(event, handler)
    }
    for (const subscribe of Object.values(events)) await subscribe(() => {})
    await currentWindow().onResized(() => {})
    await currentWindow().onComposited(() => {})
    removeFakeHost()
    expect(sorted([...subscribed, OVERLAY_PING, MAIN_VISIBLE])).toEqual(sorted(contract.events))
  })

  it('the fake host answers exactly the contract\'s commands with its settings defaults', async () => {
    const host = installContractHost()
    expect(sorted(host.handled)).toEqual(sorted([...contract.commands, ...contract.shellCommands]))
    expect(await commands.defaultSettings()).toEqual(contract.settingsDefaults)
    expect(await commands.getSettings()).toEqual(contract.settingsDefaults)
    removeFakeHost()
  })

  it.each([
    ['allows', contract.proxy.allowed, true],
    ['refuses', contract.proxy.refused, false],
  ])('the fake host\'s web proxy %s what the host does', (_name, samples, allowed) => {
    const wrong = samples.filter((sample) => {
      const [method, path] = sample.split(' ', 2)
      return proxyPathAllowed(method, sample.slice(method.length + 1)) !== allowed || path === undefined
    })
    expect(wrong).toEqual([])
  })
})
