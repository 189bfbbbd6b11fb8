import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installContractHost, removeFakeHost } from '../test/fakeHost'
import { abortError, checkHttp, errorText, HttpStatusError, timeoutError, webApi, withRetry } from './webApi'

beforeEach(() => {
  vi.useFakeTimers({ now: 0 })
})
afterEach(() => {
  vi.useRealTimers()
  removeFakeHost()
})

class Fail {
  constructor(readonly reason: unknown) {}
}
const fail = (reason: unknown) => new Fail(reason)

/** A task whose attempts play out the script: fail(x) rejects with x, 'hang' never settles, anything else resolves. */
function scripted(...script: unknown[]) {
  const starts: number[] = []
  const task = vi.fn(() => {
    starts.push(Date.now())
    const step = script[starts.length - 1]
    if (step === 'hang') return new Promise<never>(() => {})
    return step instanceof Fail ? Promise.reject(step.reason) : Promise.resolve(step)
  })
  return { task, starts }
}

async function settle<T>(p: Promise<T>): Promise<{ ok: boolean; value: unknown; at: number }> {
  const out = p.then(
    (value) => ({ ok: true, value, at: Date.now() }),
    (value: unknown) => ({ ok: false, value, at: Date.now() }),
  )
  await vi.runAllTimersAsync()
  return out
}

describe('withRetry', () => {
  it('waits 1 s, 3 s and 8 s between failures and succeeds on the fourth attempt', async () => {
    const { task, starts } = scripted(
      fail('Lỗi kết nối, hãy thử lại.'),
      fail(new Error('net')),
      fail(new HttpStatusError(503)),
      'ok',
    )
    const result = await settle(withRetry(task))
    expect(result).toEqual({ ok: true, value: 'ok', at: 12000 })
    expect(starts).toEqual([0, 1000, 4000, 12000])
  })

  it('gives up with the fourth failure', async () => {
    const { task } = scripted(fail('a'), fail('b'), fail('c'), fail('d'), 'never reached')
    const result = await settle(withRetry(task))
    expect(result).toMatchObject({ ok: false, value: 'd' })
    expect(task).toHaveBeenCalledTimes(4)
  })

  it('fails an attempt that does not answer within 12 s with the time-out, and drops its late result', async () => {
    const { task, starts } = scripted('hang', 'hang', 'hang', 'hang')
    const result = await settle(withRetry(task))
    expect(result).toEqual({ ok: false, value: timeoutError, at: 4 * 12000 + 12000 })
    expect(starts).toEqual([0, 13000, 28000, 48000])
    expect(errorText(result.value)).toBe('Máy chủ không phản hồi.')
  })

  it.each([
    ['a client error', new HttpStatusError(404), 1],
    ['the abort error', abortError, 1],
    ['a 429', new HttpStatusError(429), 2],
  ])('after %s, stops or retries as it should', async (_name, err, attempts) => {
    const { task } = scripted(fail(err), 'ok')
    await settle(withRetry(task))
    expect(task).toHaveBeenCalledTimes(attempts)
  })

  it('ends with the abort error, without another attempt, when aborted during a wait', async () => {
    const controller = new AbortController()
    const { task } = scripted(fail('down'), 'ok')
    const p = withRetry(task, { signal: controller.signal })
    const out = p.catch((e: unknown) => e)
    await vi.advanceTimersByTimeAsync(500)
    controller.abort()
    expect(await out).toBe(abortError)
    await vi.runAllTimersAsync()
    expect(task).toHaveBeenCalledTimes(1)
  })

  it('counts a failure as the abort when the caller aborted during the attempt', async () => {
    const controller = new AbortController()
    let fail!: (e: unknown) => void
    const task = vi.fn(() => new Promise((_, reject) => (fail = reject)))
    const out = withRetry(task, { signal: controller.signal }).catch((e: unknown) => e)
    controller.abort()
    fail('Lỗi kết nối, hãy thử lại.')
    expect(await out).toBe(abortError)
    expect(task).toHaveBeenCalledTimes(1)
  })

  it('does not start when already aborted', async () => {
    const controller = new AbortController()
    controller.abort()
    const { task } = scripted('ok')
    await expect(withRetry(task, { signal: controller.signal })).rejects.toBe(abortError)
    expect(task).not.toHaveBeenCalled()
  })
})

describe('checkHttp', () => {
  it.each([
    [200, false],
    [404, false],
    [429, true],
    [500, true],
    [503, true],
  ])('status %i throws: %s', (status, throws) => {
    const reply = { status, body: null }
    if (throws) expect(() => checkHttp(reply)).toThrow(`HTTP ${status}`)
    else expect(checkHttp(reply)).toBe(reply)
  })

  it('turns a 503 into a retried failure that ends as "Máy chủ lỗi (503)."', async () => {
    const load = vi.fn(async () => checkHttp({ status: 503, body: null }))
    const result = await settle(withRetry(load))
    expect(load).toHaveBeenCalledTimes(4)
    expect(errorText(result.value)).toBe('Máy chủ lỗi (503).')
  })
})

describe('errorText', () => {
  it.each([
    [new HttpStatusError(502), 'Máy chủ lỗi (502).'],
    [timeoutError, 'Máy chủ không phản hồi.'],
    ['Lỗi kết nối, hãy thử lại.', 'Lỗi kết nối.'],
    ['Máy chủ lỗi (500).', 'Máy chủ lỗi (500).'],
    ['Đường dẫn không hợp lệ', 'Đường dẫn không hợp lệ'],
    [new Error('socket hang up'), 'Lỗi kết nối.'],
    [abortError, 'Lỗi kết nối.'],
    [{ code: 5 }, 'Lỗi kết nối.'],
    [undefined, 'Lỗi kết nối.'],
  ])('%s -> %s', (err, text) => {
    expect(errorText(err)).toBe(text)
  })
})

describe('webApi', () => {
  it('sends one garage command and passes the reply and the host refusals through', async () => {
    vi.useRealTimers()
    const host = installContractHost({ state: { auth: { loggedIn: true, user: null } } })
    host.state.routes['PUT /api/me/card'] = (body) => ({ status: 200, body: { echo: body } })
    await expect(webApi('PUT', '/api/me/card', { a: 1 })).resolves.toEqual({ status: 200, body: { echo: { a: 1 } } })
    expect(host.calls.at(-1)).toEqual({ cmd: 'garage', args: { method: 'PUT', path: '/api/me/card', body: { a: 1 } } })
    await expect(webApi('GET', '/api/me/card')).resolves.toEqual({ status: 404, body: null })
    expect(host.calls.at(-1)?.args).toEqual({ method: 'GET', path: '/api/me/card', body: null })
    await expect(webApi('GET', '/api/admin/users')).rejects.toBe('Đường dẫn không hợp lệ')
    await expect(webApi('HEAD' as 'GET', '/api/me/card')).rejects.toBe('Phương thức không hợp lệ')
  })
})
