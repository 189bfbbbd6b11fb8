import { act, cleanup, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import type { ProxyReply } from '../../ipc/types'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../../test/fakeHost'
import { ClanCardDialog, type CardOwner } from './ClanCardDialog'

let host: ContractHost
beforeEach(() => {
  host = installContractHost({ state: { auth: { loggedIn: true, user: sampleUser } } })
})
afterEach(() => {
  cleanup()
  removeFakeHost()
})

const path = (steamId: string) => `GET /api/clans/c-7/card?steamId=${steamId}`
const flush = () => act(async () => {})
const an: CardOwner = { steamId: '76561198000000011', name: 'Lan Anh' }
const bao: CardOwner = { steamId: '76561198000000012', name: 'Quốc Bảo' }

describe('ClanCardDialog', () => {
  it("shows the member's card from the reply's from and card", async () => {
    host.state.routes[path(an.steamId)] = {
      status: 200,
      body: {
        from: { name: 'Lan Anh', class: 'Tenontosaurus', sex: 'F', growth: 0.82, avatar: null, clan: { name: 'Nanh Bạc', tag: 'NB', color: '#2f8a7d' }, level: 4 },
        card: { team: 'Bầy Sông', avatar: 'dino' },
      },
    }
    render(<ClanCardDialog clanId="c-7" who={an} onClose={() => {}} />)
    await flush()
    const dialog = screen.getByRole('dialog', { name: 'Thẻ hồ sơ · Lan Anh' })
    expect(dialog.querySelector('[data-field="TEAM"]')?.textContent).toBe('Bầy Sông')
    expect(dialog.querySelector('[data-field="TRƯỞNG THÀNH"]')?.textContent).toBe('82%')
    expect(dialog.querySelector('[data-field="GIỚI TÍNH"]')?.textContent).toBe('Cái')
    expect(dialog.querySelector('[data-field="CẤP ĐỘ"]')?.textContent).toBe('4')
  })

  it.each([
    ['the reply error', { status: 403, body: { error: 'Không cùng clan' } }, 'Không cùng clan'],
    ['a fixed text', { status: 200, body: { card: {} } }, 'Không xem được thẻ.'],
  ])('shows %s when there is no card', async (_, reply, text) => {
    host.state.routes[path(an.steamId)] = reply as ProxyReply
    render(<ClanCardDialog clanId="c-7" who={an} onClose={() => {}} />)
    await flush()
    expect(screen.getByRole('dialog').textContent).toContain(text)
  })

  it('drops a reply for a person no longer shown', async () => {
    const answers: Record<string, (v: unknown) => void> = {}
    installContractHost({
      overrides: { garage: (args: object | undefined) => new Promise((r) => (answers[(args as { path: string }).path] = r)) },
    })
    const { rerender } = render(<ClanCardDialog clanId="c-7" who={an} onClose={() => {}} />)
    await flush()
    rerender(<ClanCardDialog clanId="c-7" who={bao} onClose={() => {}} />)
    await flush()
    await act(async () => answers[path(an.steamId).slice(4)]({ status: 200, body: { from: { name: 'Lan Anh' }, card: {} } }))
    expect(document.querySelector('[data-profile-card]')).toBeNull()
    await act(async () => answers[path(bao.steamId).slice(4)]({ status: 200, body: { from: { name: 'Quốc Bảo' }, card: {} } }))
    expect(document.querySelector('[data-card-name]')?.textContent).toBe('Quốc Bảo')
  })
})
