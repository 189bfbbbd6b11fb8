import { act } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'
import { installErrorReporting, reportPageError } from './reporting'


let host: ContractHost
let uninstall: () => void = () => {}
beforeEach(() => {
  host = installContractHost()
})
afterEach(() => {
  uninstall()
  removeFakeHost()
})

const flush = () => act(async () => {})

function rejection(reason: unknown): Event {
  const e = new Event('unhandledrejection')
  Object.assign(e, { reason })
  return e
}

describe('error reports', () => {
  const thrown = new Error('boom')
  thrown.stack = 'Error: boom\n    at f (index.js:1:2)'

  it.each([
    ['a thrown error object', new ErrorEvent('error', { message: 'Uncaught Error: boom', error: thrown }), 'Uncaught Error: boom', thrown.stack],
    ['an error event without an error object', new ErrorEvent('error', { message: 'Script error', filename: 'orvane://localhost/assets/i.js', lineno: 3, colno: 14 }), 'Script error', 'orvane://localhost/assets/i.js:3:14'],
    ['an error event without a message', new ErrorEvent('error', { error: 'thrown text' }), 'thrown text', ':0:0'],
    ['a rejection with an error', rejection(thrown), 'boom', thrown.stack],
    ['a rejection with a text', rejection('Lỗi kết nối'), 'Lỗi kết nối', null],
    ['a rejection with an object', rejection({ code: 5 }), '{"code":5}', null],
    ['a rejection with undefined', rejection(undefined), 'unhandled rejection', null],
    ['a rejection with a cycle', rejection((() => { const o: Record<string, unknown> = {}; o.o = o; return o })()), 'unhandled rejection', null],
  ])('%s', async (_name, event, message, stack) => {
    uninstall = installErrorReporting(false)
    window.dispatchEvent(event)
    await flush()
    expect(host.state.reports).toHaveLength(1)
    expect(host.state.reports[0]).toMatchObject({ kind: 'error', message, stack })
    expect(host.state.reports[0].context).toMatchObject({ window: 'main', page: '/', view: { w: window.innerWidth, h: window.innerHeight } })
  })

  it.each([
    ['an empty message', new ErrorEvent('error', { message: '' })],
    ['a resize-observer loop', new ErrorEvent('error', { message: 'ResizeObserver loop completed with undelivered notifications.' })],
    ['a resize-observer rejection', rejection(new Error('ResizeObserver loop limit exceeded'))],
  ])('drops %s', async (_name, event) => {
    uninstall = installErrorReporting(false)
    window.dispatchEvent(event)
    await flush()
    expect(host.state.reports).toHaveLength(0)
  })

  it('merges extra context and ignores a failing command', async () => {
    installContractHost({ overrides: { report_error: () => { throw 'nope' } } })
    reportPageError('x', null, { react: true })
    await flush()
    host = installContractHost()
    reportPageError('y', 'stack', { react: true })
    await flush()
    expect(host.state.reports[0]).toMatchObject({ message: 'y', stack: 'stack', context: { react: true, window: 'main' } })
  })

  it('answers pings in the overlay only', async () => {
    uninstall = installErrorReporting(true)
    await flush()
    host.emit('overlay://ping', null)
    host.emit('overlay://ping', null)
    await flush()
    expect(host.state.pongs).toBe(2)
    uninstall()
    uninstall = installErrorReporting(false)
    await flush()
    host.emit('overlay://ping', null)
    await flush()
    expect(host.state.pongs).toBe(2)
  })
})
