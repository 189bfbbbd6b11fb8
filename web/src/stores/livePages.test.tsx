import { act, cleanup, render, screen } from '@testing-library/react'
import { Profiler, type ReactNode } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { serveDinoRoute } from '../test/dinoRoute'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../test/fakeHost'
import { CATALOG_PATH, resetDinoAssets } from '../dino/assets'

// Which live messages re-render which page: a page follows only what it shows, so a position
// (several a second while the player moves) or another part's message renders none of them.

vi.mock('../dino/DinoViewer', () => ({ default: ({ species }: { species: string }) => <div>{species}</div> }))

let host: ContractHost
beforeEach(() => {
  resetDinoAssets()
  host = installContractHost({ state: { auth: { loggedIn: true, user: sampleUser } } })
  serveDinoRoute(host)
  host.state.dinoAssets[CATALOG_PATH] = new TextEncoder().encode(JSON.stringify({ Triceratops: { glbModel: '/api/assets/dino/t/T.glb', patterns: {} } }))
  const clan = {
    id: 'c1',
    name: 'Răng Nanh',
    tag: 'RNG',
    color: '#7cc6fe',
    description: '',
    level: 1,
    into: 0,
    need: 100,
    capacity: 10,
    fund: 0,
    members: [
      { steamId: sampleUser.steamId, name: 'Mẫu', role: 'leader', online: true, level: 1, class: null, growth: null, hidden: false },
      { steamId: 'mate', name: 'Bạch Long', role: 'member', online: false, level: 1, class: null, growth: null, hidden: false },
    ],
  }
  host.state.routes['GET /api/me/clan'] = { status: 200, body: { clan, role: 'leader', invites: [], requests: [] } }
  host.state.routes['GET /api/me/card'] = { status: 200, body: { card: {} } }
  host.state.routes['GET /api/me/level'] = { status: 200, body: { level: 1 } }
  host.state.routes['GET /api/clans/c1/ledger?page=1'] = { status: 200, body: { rows: [], pages: 1 } }
})
afterEach(() => {
  cleanup()
  removeFakeHost()
  vi.unstubAllGlobals()
})

const at = (x: number) => ({ x, y: 0, z: 0, yaw: 0, nx: 0.5, ny: 0.5 })
const dino = (growth: number) => ({ class: 'Triceratops', sex: 'F', growth, elder: false, prime: false, mutations: [] })
const player = (growth: number) => ({
  type: 'player',
  steamId: sampleUser.steamId,
  name: 'Mẫu',
  online: true,
  pos: at(0),
  vitals: { health: [800, 1000], stamina: [50, 100], hunger: [10, 20], thirst: [3, 4], bone: [90, 100] },
  injury: { fractured: false, bleeding: 0 },
  dino: dino(growth),
})
const pos = (x: number, health: number) => ({ type: 'pos', steamId: sampleUser.steamId, pos: at(x), health: [health, 1000], stamina: [50, 100] })
const clanmate = (x: number, online: boolean) => ({ type: 'clanmate', steamId: 'mate', name: 'Bạch Long', online, dino: dino(0.4), pos: at(x) })

describe('live messages and the pages', () => {
  it('re-render only the pages that show what the message changed', async () => {
    vi.resetModules()
    const { primeStores } = await import('./liveStore')
    const { DinoStatus } = await import('../dino/DinoStatus')
    const { CardPage } = await import('../launcher/card/CardPage')
    const { ClanPage } = await import('../launcher/clan/ClanPage')
    primeStores()
    const renders = { dino: 0, card: 0, clan: 0 }
    const counted = (id: keyof typeof renders, page: ReactNode) => (
      <Profiler id={id} onRender={() => (renders[id] += 1)}>
        {page}
      </Profiler>
    )
    render(
      <>
        {counted('dino', <DinoStatus />)}
        {counted('card', <CardPage />)}
        {counted('clan', <ClanPage />)}
      </>,
    )
    await act(async () => {})
    await act(async () => host.live(player(0.5)))
    await act(async () => host.live(clanmate(0, true)))
    await screen.findByText('Bạch Long')

    const cases: [string, unknown, (keyof typeof renders)[]][] = [
      ['the player moves', pos(10, 800), []],
      ['the player moves again', pos(20, 800), []],
      ['the player grows', player(0.6), ['dino', 'card']],
      ['the same player again', player(0.6), []],
      ['the player is hurt', pos(20, 700), ['dino']],
      ['a clanmate moves', clanmate(30, true), []],
      ['a clanmate leaves the game', clanmate(30, false), ['clan']],
      ['a kill', { type: 'kill', id: 'k1', victim: { kind: 'ai' } }, []],
      ['a friend', { type: 'friend', steamId: 'f1', online: true }, []],
      ['the server', { type: 'server', name: 'S', online: 3, maxPlayers: 100 }, []],
    ]
    for (const [what, message, rendered] of cases) {
      const before = { ...renders }
      act(() => host.live(message))
      const changed = (Object.keys(renders) as (keyof typeof renders)[]).filter((page) => renders[page] !== before[page])
      expect(changed, what).toEqual(rendered)
    }
    // What did render shows the latest values.
    expect(screen.getByText('60% trưởng thành ·', { exact: false })).toBeTruthy()
    expect(screen.getByText('700')).toBeTruthy()
  })
})
