import { act, cleanup, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installContractHost, removeFakeHost } from '../test/fakeHost'
import { useAuth } from './auth'

beforeEach(() => {
  installContractHost()
})
afterEach(() => {
  // The store is page-wide: every case leaves it unwatched.
  cleanup()
  removeFakeHost()
})

const flush = () => act(async () => {})

describe('useAuth', () => {
  it('is null at first, then the answer, then every change', async () => {
    const { result } = renderHook(() => useAuth())
    expect(result.current).toBeNull()
    await flush()
    expect(result.current).toEqual({ loggedIn: false, user: null })
    await act(async () => {
      await window.__ORVANE__!.invoke('login')
    })
    expect(result.current?.loggedIn).toBe(true)
  })

  it('counts a failed query as signed out', async () => {
    installContractHost({ overrides: { auth_status: () => { throw 'x' } } })
    const { result } = renderHook(() => useAuth())
    await flush()
    expect(result.current).toEqual({ loggedIn: false, user: null })
  })
})

