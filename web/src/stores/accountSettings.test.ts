import { afterEach, describe, expect, it } from 'vitest'
import { installContractHost, removeFakeHost, sampleUser } from '../test/fakeHost'
import {
  accountSaveOk,
  accountSettingsDefaults,
  loadAccountSettings,
  mergeOntoDefaults,
  saveAccountSettings,
} from './accountSettings'

afterEach(removeFakeHost)

describe('mergeOntoDefaults', () => {
  it('turns a partial or ill-typed reply into a complete record without foreign keys', () => {
    const merged = mergeOntoDefaults(accountSettingsDefaults, {
      privacy: { friends: { hidePos: true, hideDino: 'yes' }, clan: [true], extra: 1 },
      friendRequests: 3,
      cardsFrom: 'friends',
      hideLeaderboard: true,
      admin: true,
    })
    expect(merged).toEqual({
      ...accountSettingsDefaults,
      privacy: { ...accountSettingsDefaults.privacy, friends: { hidePos: true, hideDino: false } },
      cardsFrom: 'friends',
      hideLeaderboard: true,
    })
    expect(merged.notify).toEqual({ invites: true, battle: true, cards: true, aizones: true })
    expect(mergeOntoDefaults(accountSettingsDefaults, null)).toBe(accountSettingsDefaults)
    expect(mergeOntoDefaults({ a: 1 }, { a: null })).toEqual({ a: 1 })
  })
})

describe('web calls', () => {
  const signedIn = () => installContractHost({ state: { auth: { loggedIn: true, user: sampleUser } } })

  it('loads the merged record on 200 and nothing otherwise', async () => {
    const host = signedIn()
    host.state.routes['GET /api/me/settings'] = { status: 200, body: { settings: { notify: { battle: false }, x: 1 } } }
    const loaded = await loadAccountSettings()
    expect(loaded?.notify).toEqual({ invites: true, battle: false, cards: true, aizones: true })
    expect(loaded && 'x' in loaded).toBe(false)
    host.state.routes['GET /api/me/settings'] = { status: 503, body: null }
    expect(await loadAccountSettings()).toBeNull()
    removeFakeHost()
    expect(await loadAccountSettings()).toBeNull()
  })

  it('saves the whole record and tells a refusal from a save', async () => {
    const host = signedIn()
    host.state.routes['PUT /api/me/settings'] = (body) => ({ status: 200, body: { settings: body } })
    const reply = await saveAccountSettings(accountSettingsDefaults)
    expect(host.state.sent.at(-1)).toEqual({ method: 'PUT', path: '/api/me/settings', body: accountSettingsDefaults })
    expect(accountSaveOk(reply)).toBe(true)
    expect(accountSaveOk({ status: 200, body: { error: 'Không được phép' } })).toBe(false)
    expect(accountSaveOk({ status: 401, body: null })).toBe(false)
  })
})
