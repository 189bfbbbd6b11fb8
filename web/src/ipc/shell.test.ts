import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installFakeHost, removeFakeHost } from '../test/fakeHost'
import { currentWindow, getVersion, installDragRegions, invoke, listen } from './shell'

afterEach(removeFakeHost)

describe('invoke', () => {
  it('passes the host error text through as a bare string', async () => {
    installFakeHost({
      'shell:close': () => {
        throw 'Không đóng được cửa sổ'
      },
    })
    const err = await invoke('shell:close').catch((e: unknown) => e)
    expect(err).toBe('Không đóng được cửa sổ')
  })

  it('rejects with a text naming the command when there is no host', async () => {
    const err = await invoke('shell:minimize').catch((e: unknown) => e)
    expect(typeof err).toBe('string')
    expect(err).toMatch(/host is not available.*shell:minimize/)
    await expect(getVersion()).rejects.toMatch(/not available/)
  })

  it('hands arguments to the host and resolves with its answer', async () => {
    const host = installFakeHost({ echo: (args?: object) => args })
    await expect(invoke('echo', { a: 1 })).resolves.toEqual({ a: 1 })
    expect(host.calls).toEqual([{ cmd: 'echo', args: { a: 1 } }])
  })
})

describe('currentWindow', () => {
  it('defaults to the launcher label without a host and takes the host label with one', () => {
    expect(currentWindow().label).toBe('main')
    installFakeHost({}, { label: 'overlay' })
    expect(currentWindow().label).toBe('overlay')
  })

  it.each([
    ['minimize', 'shell:minimize', null],
    ['toggleMaximize', 'shell:toggle_maximize', null],
    ['close', 'shell:close', null],
    ['isMaximized', 'shell:is_maximized', true],
    ['isVisible', 'shell:is_visible', false],
    ['startDragging', 'shell:start_dragging', null],
  ] as const)('%s sends %s', async (method, cmd, answer) => {
    const host = installFakeHost({ [cmd]: answer })
    await expect(currentWindow()[method]()).resolves.toBe(answer)
    expect(host.calls).toEqual([{ cmd }])
  })

  it('reads the version from the host', async () => {
    installFakeHost({}, { version: '0.1.63' })
    await expect(getVersion()).resolves.toBe('0.1.63')
  })
})

describe('listen', () => {
  it('delivers payloads of its own event until unlistened', async () => {
    const host = installFakeHost()
    const seen: unknown[] = []
    const unlisten = await listen('main://visible', (p) => seen.push(p))
    host.emit('main://visible', true)
    host.emit('overlay://visible', 'other')
    unlisten()
    host.emit('main://visible', false)
    expect(seen).toEqual([true])
    expect(host.listeners('main://visible')).toBe(0)
  })

  it('reaches the host once however often unlisten is called', async () => {
    const host = installFakeHost()
    const unlisten = await listen('x://y', () => {})
    unlisten()
    unlisten()
    expect(host.unlistens).toBe(1)
  })

  it('reports window resizes with their size', async () => {
    const host = installFakeHost()
    const sizes: unknown[] = []
    const unlisten = await currentWindow().onResized((s) => sizes.push(s))
    host.emit('shell://resized', { width: 1280, height: 800 })
    unlisten()
    host.emit('shell://resized', { width: 900, height: 600 })
    expect(sizes).toEqual([{ width: 1280, height: 800 }])
  })

  it('resolves with a harmless unlisten when there is no host', async () => {
    const unlisten = await listen('x://y', () => {})
    expect(() => unlisten()).not.toThrow()
  })
})

describe('drag regions', () => {
  let uninstall: () => void

  beforeEach(() => {
    document.body.innerHTML = `
      <header data-drag-region id="bar">
        <span id="title">Orvane <b id="deep">beta</b></span>
        <button id="close"><svg id="icon"><path id="path"/></svg></button>
        <input id="field" />
        <a href="#x" id="link">x</a>
        <div role="button" id="fake-button">y</div>
      </header>
      <main id="outside"><button id="outside-button">z</button></main>`
    uninstall = installDragRegions(document)
  })

  afterEach(() => {
    uninstall()
    document.body.innerHTML = ''
  })

  function press(id: string, init: MouseEventInit = {}) {
    const ev = new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, detail: 1, ...init })
    document.getElementById(id)!.dispatchEvent(ev)
    return ev
  }

  const answers = { 'shell:start_dragging': null, 'shell:toggle_maximize': null }

  it.each([
    ['the region itself', 'bar', {}, ['shell:start_dragging']],
    ['a plain child', 'title', {}, ['shell:start_dragging']],
    ['a nested plain child', 'deep', {}, ['shell:start_dragging']],
    ['a double press', 'title', { detail: 2 }, ['shell:toggle_maximize']],
    ['the secondary button', 'bar', { button: 2 }, []],
    ['the middle button', 'title', { button: 1 }, []],
    ['a button', 'close', {}, []],
    ['an icon inside a button', 'path', {}, []],
    ['a text field', 'field', {}, []],
    ['a link', 'link', {}, []],
    ['an element acting as a button', 'fake-button', {}, []],
    ['outside any region', 'outside', {}, []],
  ] as const)('press on %s', async (_name, id, init, expected) => {
    const host = installFakeHost(answers)
    const ev = press(id, init)
    await Promise.resolve()
    expect(host.calls.map((c) => c.cmd)).toEqual(expected)
    expect(ev.defaultPrevented).toBe(expected.length > 0)
  })

  it('stops after uninstall', () => {
    const host = installFakeHost(answers)
    uninstall()
    press('bar')
    expect(host.calls).toEqual([])
  })

  // Vitest fails the run on any unhandled rejection, which is what a
  // forgotten catch on the refused command would produce here.
  it('swallows the refusal when there is no host', async () => {
    const ev = press('bar')
    await new Promise((r) => setTimeout(r, 0))
    expect(ev.defaultPrevented).toBe(true)
  })
})
