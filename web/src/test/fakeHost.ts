import type { OrvaneBridge } from '../ipc/shell'

type Answer = unknown | ((args: object | undefined) => unknown)

export interface FakeHost extends OrvaneBridge {
  /** Every command the page sent, in order. */
  calls: { cmd: string; args?: object }[]
  /** Sends an event to the page, as the host's event queue would. */
  emit(event: string, payload: unknown): void
  /** Number of live subscriptions to an event. */
  listeners(event: string): number
  /** Number of times the page's unlisten reached the host. */
  unlistens: number
}

/**
 * A stand-in for the object the host injects as `window.__ORVANE__`.
 * `answers` maps a command to its result or to a function computing it; a
 * function that throws makes the command reject with what it threw, and a
 * command with no answer is refused with a text, as the host refuses unknown
 * commands.
 */
export function installFakeHost(
  answers: Record<string, Answer> = {},
  { label = 'main', version = '0.1.63' } = {},
): FakeHost {
  const subs = new Map<string, Set<(payload: unknown) => void>>()
  const host: FakeHost = {
    label,
    version,
    calls: [],
    unlistens: 0,
    invoke(cmd, args) {
      host.calls.push(args === undefined ? { cmd } : { cmd, args })
      if (!(cmd in answers)) return Promise.reject(`command ${cmd} not allowed`)
      const answer = answers[cmd]
      try {
        return Promise.resolve(typeof answer === 'function' ? answer(args) : answer)
      } catch (err) {
        return Promise.reject(err)
      }
    },
    listen(event, handler) {
      const set = subs.get(event) ?? new Set()
      subs.set(event, set)
      const entry = (payload: unknown) => handler(payload)
      set.add(entry)
      return Promise.resolve(() => {
        host.unlistens += 1
        set.delete(entry)
      })
    },
    emit(event, payload) {
      for (const handler of [...(subs.get(event) ?? [])]) handler(payload)
    },
    listeners(event) {
      return subs.get(event)?.size ?? 0
    },
  }
  window.__ORVANE__ = host
  return host
}

export function removeFakeHost(): void {
  delete window.__ORVANE__
}
