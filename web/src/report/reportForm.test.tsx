import { act, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'
import { useReportForm } from './reportForm'

const toast = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn() }))
vi.mock('sonner', () => ({ toast }))

let host: ContractHost
beforeEach(() => {
  host = installContractHost()
  toast.error.mockReset()
  toast.success.mockReset()
})
afterEach(() => {
  removeFakeHost()
})

describe('useReportForm', () => {
  it('sends the trimmed note with the context, clears it and says so', async () => {
    const { result } = renderHook(() => useReportForm())
    act(() => result.current.setNote('  mở F8 thì overlay đứng  '))
    let ok: boolean | undefined
    await act(async () => {
      ok = await result.current.send()
    })
    expect(ok).toBe(true)
    expect(host.state.logs).toEqual([{ note: 'mở F8 thì overlay đứng', context: expect.objectContaining({ window: 'main' }) }])
    expect(result.current).toMatchObject({ note: '', sending: false })
    expect(toast.success).toHaveBeenCalledWith('Đã gửi báo lỗi cho admin')
  })

  it.each([
    ['the host text', 'Gửi quá nhiều, thử lại sau', 'Gửi quá nhiều, thử lại sau'],
    ['a fixed text for anything else', new Error('x'), 'Gửi báo lỗi thất bại'],
  ])('keeps the note on failure and shows %s', async (_name, failure, text) => {
    installContractHost({ overrides: { send_log: () => { throw failure } } })
    const { result } = renderHook(() => useReportForm())
    act(() => result.current.setNote('note'))
    let ok: boolean | undefined
    await act(async () => {
      ok = await result.current.send()
    })
    expect(ok).toBe(false)
    expect(result.current).toMatchObject({ note: 'note', sending: false })
    expect(toast.error).toHaveBeenCalledWith(text)
  })

  it('holds at most 400 characters', () => {
    const { result } = renderHook(() => useReportForm())
    act(() => result.current.setNote('a'.repeat(450)))
    expect(result.current.note).toHaveLength(400)
  })
})
