import { afterEach, describe, expect, it } from 'vitest'
import { installContractHost, installFakeHost, removeFakeHost } from '../test/fakeHost'
import { commands, events } from './commands'

afterEach(removeFakeHost)

describe('commands', () => {
  // Every command with the exact name and argument keys the host reads.
  it.each([
    ['authStatus', [], 'auth_status', undefined],
    ['login', [], 'login', undefined],
    ['logout', [], 'logout', undefined],
    ['getSettings', [], 'get_settings', undefined],
    ['defaultSettings', [], 'default_settings', undefined],
    ['saveSettings', [{ rev: 1 }], 'save_settings', { settings: { rev: 1 } }],
    ['saveSettings', [{ rev: 1 }, { rev: 0 }], 'save_settings', { settings: { rev: 1 }, basedOn: { rev: 0 } }],
    ['webBase', [], 'web_base', undefined],
    ['liveStatus', [], 'live_status', undefined],
    ['serverStatus', [], 'server_status', undefined],
    ['recentKills', [500], 'recent_kills', { n: 500 }],
    ['audioDevices', [], 'audio_devices', undefined],
    ['setOverlayEdit', [true], 'set_overlay_edit', { on: true }],
    ['setOverlayMenu', [false], 'set_overlay_menu', { on: false }],
    ['setOverlayBigMap', [true], 'set_overlay_bigmap', { on: true }],
    ['setOverlayTyping', [true], 'set_overlay_typing', { on: true }],
    ['setOverlayEscape', [true], 'set_overlay_escape', { on: true }],
    ['setVoiceMeter', [true], 'set_voice_meter', { on: true }],
    ['openUrl', ['https://a.example/x'], 'open_url', { url: 'https://a.example/x' }],
    ['checkUpdate', [], 'check_update', undefined],
    ['installUpdate', [], 'install_update', undefined],
    ['reportError', ['error', 'boom', null, { window: 'main' }], 'report_error', { kind: 'error', message: 'boom', stack: null, context: { window: 'main' } }],
    ['sendLog', ['note', { a: 1 }], 'send_log', { note: 'note', context: { a: 1 } }],
    ['elevatedNotice', [], 'elevated_notice', undefined],
    ['dismissElevatedNotice', [], 'dismiss_elevated_notice', undefined],
    ['overlayPong', [], 'overlay_pong', undefined],
  ] as const)('%s sends %s', async (method, args, cmd, sent) => {
    const host = installFakeHost({ [cmd]: 'answer' })
    const call = commands[method] as (...a: unknown[]) => Promise<unknown>
    await expect(call(...args)).resolves.toBe('answer')
    expect(host.calls).toEqual([sent === undefined ? { cmd } : { cmd, args: sent }])
  })

  it('spells exactly the host commands, with "garage" and "dino_asset" wrapped elsewhere', async () => {
    const host = installContractHost()
    for (const call of Object.values(commands) as ((...a: unknown[]) => Promise<unknown>)[]) {
      await call('x', 'y', null, {}).catch(() => {})
    }
    const sent = host.calls.map((c) => c.cmd)
    const own = host.handled.filter((c) => !c.startsWith('shell:'))
    expect(own).toHaveLength(28)
    expect([...sent, 'garage', 'dino_asset'].sort()).toEqual([...own].sort())
  })

  it('rejects with the host error text unchanged', async () => {
    installContractHost()
    await expect(commands.openUrl('file:///etc/passwd')).rejects.toBe('Liên kết không hợp lệ')
    await expect(commands.installUpdate()).rejects.toBe('Không có bản cập nhật')
  })
})

describe('events', () => {
  it.each([
    ['live', 'live://msg', { type: 'kill', id: 'k1' }],
    ['liveStatus', 'live://status', 'open'],
    ['voice', 'voice://state', { status: 'open', talking: true }],
    ['overlayVisible', 'overlay://visible', true],
    ['overlayEdit', 'overlay://edit', false],
    ['hotkey', 'overlay://hotkey', 'zoomIn'],
    ['bigMap', 'overlay://bigmap', true],
    ['overlayMenu', 'overlay://menu', true],
    ['authChanged', 'auth://changed', { loggedIn: false, user: null }],
    ['gameElevated', 'game://elevated', true],
    ['settingsChanged', 'settings://changed', { rev: 1 }],
  ] as const)('%s follows %s and passes the payload untouched', async (method, event, payload) => {
    const host = installFakeHost()
    const seen: unknown[] = []
    const subscribe = events[method] as (h: (p: unknown) => void) => Promise<() => void>
    const off = await subscribe((p) => seen.push(p))
    host.emit(event, payload)
    expect(seen).toEqual([payload])
    expect(seen[0]).toBe(payload)
    off()
    host.emit(event, payload)
    expect(seen).toHaveLength(1)
  })

  it('hands null to hide handlers although the event has no payload', async () => {
    const host = installFakeHost()
    const seen: unknown[] = []
    await events.hide((p) => seen.push(p))
    host.emit('overlay://hide', undefined)
    expect(seen).toEqual([null])
  })

  it('rejects the subscription when the shell refuses it', async () => {
    const host = installFakeHost()
    host.listen = () => Promise.reject('event not allowed')
    await expect(events.live(() => {})).rejects.toBe('event not allowed')
  })
})
