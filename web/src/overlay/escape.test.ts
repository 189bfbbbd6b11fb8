import { afterEach, describe, expect, it } from 'vitest'
import { installFakeHost, removeFakeHost } from '../test/fakeHost'
import { claimEscape } from './escape'

afterEach(removeFakeHost)

describe('claimEscape', () => {
  // What the host is told, in order, as claims come and go: it keeps the Escape until the last
  // one goes, whatever order they go in, and a release called twice counts once.
  it.each([
    ['one claim', ['a+', 'a-', 'a-'], [true, false]],
    ['two, the first going first', ['a+', 'b+', 'a-', 'a-', 'b-'], [true, false]],
    ['two, the second going first', ['a+', 'b+', 'b-', 'a-'], [true, false]],
    ['claimed again after all went', ['a+', 'a-', 'b+', 'b-'], [true, false, true, false]],
  ])('%s', async (_name, steps, told) => {
    const host = installFakeHost({ set_overlay_escape: null })
    const releases = new Map<string, () => void>()
    for (const step of steps) {
      const [who, sign] = [step[0], step[1]]
      if (sign === '+') releases.set(who, claimEscape())
      else releases.get(who)!()
    }
    expect(host.calls.filter((c) => c.cmd === 'set_overlay_escape').map((c) => (c.args as { on: boolean }).on)).toEqual(told)
  })
})
