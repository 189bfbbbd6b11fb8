import { act, cleanup, render, screen, within } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { LiveStatus } from '../ipc/types'
import { serveDinoRoute } from '../test/dinoRoute'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'
import { CATALOG_PATH, resetDinoAssets } from './assets'
import { speciesPalettes } from './palettes'

vi.mock('./DinoViewer', () => ({
  default: ({ species, skin }: { species: string; skin?: object }) => (
    <div data-testid="viewer">{`${species} ${JSON.stringify(skin ?? null)}`}</div>
  ),
}))

// The live store lives for the page's lifetime, so every case loads it afresh.
async function load() {
  vi.resetModules()
  return import('./DinoStatus')
}

let host: ContractHost
beforeEach(() => {
  resetDinoAssets()
  host = installContractHost()
  serveDinoRoute(host)
  host.state.dinoAssets[CATALOG_PATH] = new TextEncoder().encode(
    JSON.stringify({ Triceratops: { glbModel: '/api/assets/dino/t/T.glb', patterns: {} } }),
  )
})
afterEach(() => {
  cleanup()
  removeFakeHost()
  vi.unstubAllGlobals()
})

const player = (dino: object, vitals: object = {}, injury: object = {}) => ({
  type: 'player',
  steamId: '7656',
  pos: { x: 0, y: 0, z: 0, yaw: 0, nx: 0.5, ny: 0.5 },
  vitals: { health: [800, 1000], stamina: [50.25, 100], hunger: [10, 20], thirst: [3, 4], bone: [90, 100], ...vitals },
  injury: { fractured: false, bleeding: 0, ...injury },
  dino: { class: 'Triceratops', sex: 'F', growth: 0.5, elder: false, prime: false, mutations: [], ...dino },
})

async function show(status: LiveStatus, message?: object) {
  const { DinoStatus } = await load()
  host.state.liveStatus = status
  render(<DinoStatus />)
  await act(async () => {})
  if (message) await act(async () => host.live(message))
}

describe('dino page', () => {
  it.each([
    ['unauthorized', 'Hết phiên đăng nhập', 'Đăng nhập lại để xem khủng long của bạn.'],
    ['off', 'Chưa kết nối máy chủ', 'Launcher đang thử kết nối lại.'],
    ['open', 'Bạn chưa vào game', 'Chọn khủng long và vào Orvane, thông tin và nhiệm vụ Prime sẽ hiện ngay tại đây.'],
  ] as const)('without a player and status %s reads "%s"', async (status, title, hint) => {
    await show(status)
    expect(screen.getByText(title)).toBeTruthy()
    expect(screen.getByText(hint)).toBeTruthy()
  })

  it('shows a busy skeleton while connecting', async () => {
    await show('reconnecting')
    expect(document.querySelector('[aria-busy="true"]')).not.toBeNull()
  })

  it.each([
    [0.7, 'Còn 5% nữa tới mốc Prime.'],
    [0.75, null],
  ])('growth %d: missing-percent line %s', async (growth, line) => {
    await show('open', player({ growth }))
    expect(screen.getByRole('meter', { name: 'Trưởng thành' }).getAttribute('aria-valuenow')).toBe(String(Math.round(growth * 100)))
    expect(screen.queryByText(/nữa tới mốc Prime/)?.textContent ?? null).toBe(line)
  })

  it.each([
    ['empty bone without a fracture flag', [0, 100], false, true],
    ['bone with no maximum', [0, 0], false, false],
    ['fracture flag', [50, 100], true, true],
  ])('%s', async (_, bone, fractured, broken) => {
    await show('open', player({}, { bone }, { fractured }))
    expect(screen.queryByText('Gãy xương') !== null).toBe(broken)
    if (!fractured) expect(within(screen.getByRole('group', { name: 'Xương' })).getByText('0%')).toBeTruthy()
  })

  it('shows vitals, mutations made readable, and the header', async () => {
    await show('open', player({ sex: 'M', growth: 0.42, mutations: ['reinforcedTendons_extraStrong', 'nimble-feet'] }, {}, { bleeding: 2 }))
    expect(screen.getByText('Reinforced Tendons Extra Strong')).toBeTruthy()
    expect(screen.getByText('Nimble Feet')).toBeTruthy()
    expect(screen.getByText('Chảy máu')).toBeTruthy()
    expect(screen.getByText('800')).toBeTruthy()
    expect(screen.getByText('50,3')).toBeTruthy()
    expect(screen.getByText(/Đực · 42% trưởng thành ·/)).toBeTruthy()
    expect(screen.getByText('Còn thiếu 5 mục')).toBeTruthy()
    expect(screen.queryByText('Không chấn thương, chưa có đột biến')).toBeNull()
  })

  it('lists the Prime checklist: done, not done and not reported', async () => {
    await show('open', player({ primeObjectives: { sanctuary: true, migration: 3, migrationZones: ['Bắc', 'Nam'], patrol: 1, notInfertile: false } }))
    expect(screen.getByLabelText('Đã xong 2 trên 5').textContent).toBe('2/5')
    expect(screen.getByText('Bắc, Nam')).toBeTruthy()
    expect(screen.getByText('2/2')).toBeTruthy()
    expect(screen.getByText('1/4')).toBeTruthy()
    expect(screen.getByText('Chưa')).toBeTruthy()
    expect(screen.getAllByText('chưa rõ')).toHaveLength(6)
  })

  it('shows the model in its skin over the species palette, and no viewer for a species the catalogue lacks', async () => {
    await show('open', player({ skin: { body: '#112233' } }))
    const viewer = await screen.findByTestId('viewer')
    expect(viewer.textContent).toBe(`Triceratops ${JSON.stringify({ ...speciesPalettes.Triceratops, body: '#112233' })}`)
    await act(async () => host.live(player({ class: 'Pteranodon' })))
    expect(screen.queryByTestId('viewer')).toBeNull()
    expect(screen.getByText('Không chấn thương, chưa có đột biến')).toBeTruthy()
  })
})
