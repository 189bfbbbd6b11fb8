// A 2D context for canvas components under jsdom, which has none: every call
// is recorded by name, text is measured at 6 px a character, and gradients
// take colour stops. Installed on HTMLCanvasElement for the test's lifetime.

import { vi } from 'vitest'

export interface FakeCanvas {
  /** Method calls by name, in order, with their arguments. */
  calls: [string, unknown[]][]
  count(name: string): number
  clear(): void
}

export function installFakeCanvas(): FakeCanvas {
  const calls: [string, unknown[]][] = []
  const make = () => {
    const state: Record<string | symbol, unknown> = {}
    return new Proxy(state, {
      get(target, key) {
        if (key in target) return target[key]
        if (key === 'measureText') return (text: string) => ({ width: String(text).length * 6 })
        if (key === 'createRadialGradient' || key === 'createLinearGradient') return () => ({ addColorStop() {} })
        if (typeof key === 'symbol') return undefined
        return (...args: unknown[]) => {
          calls.push([key, args])
        }
      },
      set(target, key, value) {
        target[key] = value
        return true
      },
    })
  }
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(make as never)
  return {
    calls,
    count: (name) => calls.filter(([n]) => n === name).length,
    clear: () => {
      calls.length = 0
    },
  }
}
