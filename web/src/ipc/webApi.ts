// Calls into the web service through the host's proxy, the retry routine of
// periodic loads and the one rule that turns a failure into a text.

import { invoke } from './shell'
import type { ApiEndpoint, ApiReplies } from './api.gen'
import { decodeAnswer } from './apiCheck'
import { reportPageError } from './reporting'
import type { ProxyReply } from './types'

export type Method = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE'

/**
 * One request to the web service through the host. No retry and no status
 * check; rejects with the host's error text (refused method or path, no
 * connection).
 */
export function webApi<T = unknown>(method: Method, path: string, body: unknown = null): Promise<ProxyReply<T>> {
  return invoke<ProxyReply<T>>('garage', { method, path, body })
}

export class HttpStatusError extends Error {
  readonly status: number
  constructor(status: number) {
    super(`HTTP ${status}`)
    this.name = 'HttpStatusError'
    this.status = status
  }
}

/** Turns a reply with status 429 or 5xx into a retryable failure. */
export function checkHttp<R extends { status: number }>(reply: R): R {
  if (reply.status === 429 || reply.status >= 500) throw new HttpStatusError(reply.status)
  return reply
}

export const abortError = new Error('aborted')
export const timeoutError = new Error('timeout')

export const RETRY_DELAYS = [1000, 3000, 8000]
export const ATTEMPT_TIMEOUT = 12000

export interface RetryOptions {
  signal?: AbortSignal
  delays?: number[]
  timeout?: number
}

function retryable(err: unknown): boolean {
  if (err === abortError || err instanceof AnswerShapeError) return false
  if (err instanceof HttpStatusError) return err.status === 429 || err.status >= 500
  return true
}

function attempt<T>(task: () => Promise<T>, timeout: number): { result: Promise<T>; stop: () => void } {
  let timer: ReturnType<typeof setTimeout> | undefined
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(timeoutError), timeout)
  })
  let started: Promise<T>
  try {
    started = Promise.resolve(task())
  } catch (err) {
    started = Promise.reject(err)
  }
  // A late result of a timed-out attempt is dropped.
  started.catch(() => {})
  return { result: Promise.race([started, expired]), stop: () => clearTimeout(timer) }
}

function wait(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(abortError)
    const onAbort = () => {
      clearTimeout(timer)
      reject(abortError)
    }
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort)
      resolve()
    }, ms)
    signal?.addEventListener('abort', onAbort, { once: true })
  })
}

/**
 * Runs `task` until it succeeds: at most 1 + delays.length attempts, each
 * limited to `timeout` ms, with the delays between them. An abort through
 * `signal` ends it with `abortError`; an HTTP status error other than 429 and
 * 5xx ends it at once.
 */
export async function withRetry<T>(
  task: () => Promise<T>,
  { signal, delays = RETRY_DELAYS, timeout = ATTEMPT_TIMEOUT }: RetryOptions = {},
): Promise<T> {
  for (let k = 0; ; k++) {
    if (signal?.aborted) throw abortError
    const { result, stop } = attempt(task, timeout)
    try {
      return await result
    } catch (caught) {
      const err = signal?.aborted ? abortError : caught
      if (k === delays.length || !retryable(err)) throw err
    } finally {
      stop()
    }
    await wait(delays[k], signal)
  }
}

/** A short text for the user about any failure. */
export function errorText(err: unknown): string {
  if (err instanceof AnswerShapeError) return err.message
  if (err instanceof HttpStatusError) return `Máy chủ lỗi (${err.status}).`
  if (err === timeoutError) return 'Máy chủ không phản hồi.'
  if (typeof err === 'string') return err.endsWith(', hãy thử lại.') ? `${err.slice(0, -', hãy thử lại.'.length)}.` : err
  return 'Lỗi kết nối.'
}

/**
 * An answer of the web service that its description does not fit: a failed call, not retried
 * (the same service answers the same again), shown with the call's own text.
 */
export class AnswerShapeError extends Error {
  readonly endpoint: string
  readonly field: string
  constructor(text: string, endpoint: string, field: string) {
    super(text)
    this.name = 'AnswerShapeError'
    this.endpoint = endpoint
    this.field = field
  }
}

/** A read answer: with status 200 its body as described, otherwise its `error` text when it has one. */
export type Answer<T> = { ok: true; status: number; body: T } | { ok: false; status: number; error: string | null }

/**
 * One GET of a described endpoint (`path` when it carries ids or a query). A 200 whose body
 * does not fit the description is logged with the endpoint and the field and fails with
 * `failText`, the call's own text.
 */
export async function webAnswer<E extends ApiEndpoint>(endpoint: E, failText: string, path = endpoint.slice(4).split(' ')[0]): Promise<Answer<ApiReplies[E]>> {
  const reply = await webApi('GET', path)
  if (reply.status !== 200) {
    const error = (reply.body as { error?: unknown } | null)?.error
    return { ok: false, status: reply.status, error: typeof error === 'string' && error ? error : null }
  }
  const decoded = decodeAnswer(endpoint, reply.body)
  if (decoded.ok) return { ok: true, status: reply.status, body: decoded.value }
  const { field, want } = decoded.misfit
  const line = `web answer ${endpoint}: field ${field} is not ${want}`
  console.warn(line)
  reportPageError(line, null, { endpoint, field })
  throw new AnswerShapeError(failText, endpoint, field)
}
