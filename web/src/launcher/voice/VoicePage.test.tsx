import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { toast } from 'sonner'
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Settings, VoiceStatus } from '../../ipc/types'
import { defaultSettings, installContractHost, removeFakeHost, type ContractHost } from '../../test/fakeHost'
import { Toaster } from '../../notices/toaster'
import { dbText, LevelMeter } from '../../settings/LevelMeter'
import { forgetAudioDevices, NO_SOUND_SERVER } from '../../settings/voice'
import { VoicePage } from './VoicePage'

// The voice store attaches to the host once per page, so one host serves the whole file.
let host: ContractHost
let devicesFail = false
beforeAll(() => {
  host = installContractHost({
    overrides: {
      audio_devices: () => {
        if (devicesFail) throw 'Không liệt kê được thiết bị'
        return structuredClone(host.state.devices)
      },
    },
  })
})
afterAll(removeFakeHost)

beforeEach(() => {
  Element.prototype.hasPointerCapture ??= () => false
  Element.prototype.scrollIntoView ??= () => {}
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  )
  forgetAudioDevices()
  devicesFail = false
  host.state.settings = defaultSettings()
  host.state.devices = { inputs: ['alsa_input.pipe-mic', 'alsa_input.usb-headset'], outputs: ['alsa_output.null-sink'] }
})
afterEach(() => {
  toast.dismiss()
  cleanup()
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

function settingsWith(edit: (s: Settings) => void): Settings {
  const s = defaultSettings()
  edit(s)
  return s
}

async function show(settings?: Settings) {
  if (settings) host.state.settings = settings
  vi.useFakeTimers({ shouldAdvanceTime: true })
  render(
    <>
      <VoicePage />
      <Toaster />
    </>,
  )
  await act(async () => {})
  return userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
}

const saved = async () => {
  await act(() => vi.advanceTimersByTimeAsync(400))
  return host.state.settings
}

const voiceState = (v: Partial<VoiceStatus>) =>
  act(() => host.emit('voice://state', { status: 'open', rttMs: null, talking: false, level: -90, inGame: false, radius: 4000, error: null, ...v }))

async function options(u: ReturnType<typeof userEvent.setup>, name: string) {
  await u.click(screen.getByRole('combobox', { name }))
  const list = await screen.findByRole('listbox')
  return within(list)
    .getAllByRole('option')
    .map((o) => o.textContent)
}

describe('VoicePage devices', () => {
  it("lists the host's devices after the system's own choice, and stores that choice as none", async () => {
    const u = await show(settingsWith((s) => (s.voice.inputDevice = 'alsa_input.pipe-mic')))
    expect(screen.getByRole('combobox', { name: 'Micro' }).textContent).toContain('alsa_input.pipe-mic')
    expect(await options(u, 'Micro')).toEqual(['Mặc định của hệ thống', 'alsa_input.pipe-mic', 'alsa_input.usb-headset'])
    await u.click(screen.getByRole('option', { name: 'Mặc định của hệ thống' }))
    expect((await saved()).voice.inputDevice).toBeNull()
    expect(await options(u, 'Loa')).toEqual(['Mặc định của hệ thống', 'alsa_output.null-sink'])
    await u.click(screen.getByRole('option', { name: 'alsa_output.null-sink' }))
    expect((await saved()).voice.outputDevice).toBe('alsa_output.null-sink')
  })

  it('keeps a stored device the system no longer lists, showing its name', async () => {
    await show(settingsWith((s) => (s.voice.outputDevice = 'bluez_sink.gone')))
    expect(screen.getByRole('combobox', { name: 'Loa' }).textContent).toContain('bluez_sink.gone')
    expect((await saved()).voice.outputDevice).toBe('bluez_sink.gone')
  })

  it('falls back to the last lists, or only the system choice, when listing fails', async () => {
    devicesFail = true
    let u = await show()
    expect(await options(u, 'Micro')).toEqual(['Mặc định của hệ thống'])
    await act(async () => fireEvent.keyDown(screen.getByRole('listbox'), { key: 'Escape' }))
    cleanup()

    devicesFail = false
    u = await show()
    await options(u, 'Micro')
    await act(async () => fireEvent.keyDown(screen.getByRole('listbox'), { key: 'Escape' }))
    cleanup()

    devicesFail = true
    u = await show()
    expect(await options(u, 'Micro')).toEqual(['Mặc định của hệ thống', 'alsa_input.pipe-mic', 'alsa_input.usb-headset'])
  })
})

describe('VoicePage state', () => {
  it('reads "Tắt" and "Chưa vào game" before any state, then follows the engine', async () => {
    await show()
    // The first case of the file to read the voice state: no engine state has arrived yet.
    const line = screen.getByRole('status')
    expect(line.textContent).toBe('TắtChưa vào game')
    expect(screen.getByRole('meter', { name: 'Mức micro' }).getAttribute('aria-valuenow')).toBe('-90')
    expect(screen.getByText('−90 dB')).toBeTruthy()
  })

  it.each<[Partial<VoiceStatus>, string[], string | null]>([
    [{ status: 'open', rttMs: 41.6, inGame: true }, ['Đã kết nối', '42 ms', 'Đang trong game'], 'text-sage'],
    [{ status: 'reconnecting' }, ['Đang kết nối lại', 'Chưa vào game'], 'text-mute'],
    [{ status: 'error', error: 'Máy chủ voice từ chối kết nối' }, ['Lỗi', 'Chưa vào game', 'Máy chủ voice từ chối kết nối'], 'text-mute'],
  ])('shows %j', async (state, parts, tone) => {
    await show()
    await voiceState(state)
    const line = screen.getByRole('status')
    expect([...line.children].map((c) => c.textContent)).toEqual(parts)
    expect(line.firstElementChild!.className).toContain(tone)
  })

  // Without a sound server the computer lists no device at all, and the device error alone would
  // leave the player guessing at the microphone.
  it.each<[string, { inputs: string[]; outputs: string[] }, string | null, boolean]>([
    ['no device anywhere', { inputs: [], outputs: [] }, 'Không mở được micro', true],
    ['speakers but no microphone', { inputs: [], outputs: ['alsa_output.null-sink'] }, 'Không mở được micro', false],
    ['no device and no error (voice off)', { inputs: [], outputs: [] }, null, false],
  ])('with %s, says whether voice needs a sound server', async (_, devices, error, said) => {
    host.state.devices = devices
    await show()
    await voiceState({ status: 'error', error })
    const line = screen.getByRole('status')
    expect(line.textContent!.includes(NO_SOUND_SERVER)).toBe(said)
  })
})

describe('VoicePage speaking mode', () => {
  it('turns the meter into the threshold control in voice-activity mode and drops the key row', async () => {
    const u = await show()
    expect(screen.getByText('Phím nhấn để nói')).toBeTruthy()
    await u.click(screen.getByRole('button', { name: 'Tự nhận giọng' }))
    expect(screen.queryByText('Phím nhấn để nói')).toBeNull()
    expect(screen.queryByRole('meter')).toBeNull()
    const control = screen.getByRole('slider', { name: 'Ngưỡng nhận giọng' })
    expect(control.getAttribute('aria-valuenow')).toBe('-45')
    control.focus()
    await u.keyboard('{ArrowUp}{ArrowUp}{ArrowLeft}')
    expect((await saved()).voice).toMatchObject({ mode: 'vad', vadThreshold: -44 })
  })

  it('takes any captured key, one an overlay action holds too: the check is the overlay page\'s alone', async () => {
    const u = await show(settingsWith((s) => (s.hotkeys.ptt = 'LAlt')))
    await u.click(screen.getByRole('button', { name: 'LAlt' }))
    act(() => {
      fireEvent.keyDown(window, { code: 'KeyM' })
    })
    expect((await saved()).hotkeys.ptt).toBe('M')
    expect(screen.queryByText(/đang dùng cho/)).toBeNull()
  })

  it('puts the default key back, also when an overlay action holds it', async () => {
    const u = await show(settingsWith((s) => ((s.hotkeys.ptt = 'LAlt'), (s.hotkeys.cardOpen = 'T'))))
    await u.click(screen.getByRole('button', { name: 'Mặc định' }))
    expect((await saved()).hotkeys.ptt).toBe('T')
    expect(screen.getByRole('button', { name: 'Mặc định' }).hasAttribute('disabled')).toBe(true)
  })
})

describe('VoicePage mute buttons', () => {
  it.each<[boolean, boolean, string, boolean]>([
    [false, false, 'Tắt micro', false],
    [true, false, 'Đang tắt micro', false],
    [false, true, 'Đang tắt micro', true],
    [true, true, 'Đang tắt micro', true],
  ])('muted %s, deafened %s: the microphone reads %j, disabled %s', async (muted, deafened, text, disabled) => {
    await show(settingsWith((s) => ((s.voice.muted = muted), (s.voice.deafened = deafened))))
    const mic = screen.getByRole('button', { name: text })
    expect(mic.getAttribute('aria-pressed')).toBe(String(muted || deafened))
    expect(mic.hasAttribute('disabled')).toBe(disabled)
    expect(screen.getByRole('button', { name: deafened ? 'Đang tắt loa' : 'Tắt loa' }).getAttribute('aria-pressed')).toBe(String(deafened))
  })

  it('flips deafen and mute in the stored settings', async () => {
    const u = await show()
    await u.click(screen.getByRole('button', { name: 'Tắt micro' }))
    await u.click(screen.getByRole('button', { name: 'Tắt loa' }))
    expect((await saved()).voice).toMatchObject({ muted: true, deafened: true })
  })
})

describe('LevelMeter', () => {
  it.each([
    ['under the threshold', -60, -45, '0.2', false],
    ['at the threshold', -45, -45, '0.5', true],
    ['above the scale', -5, -45, '1', true],
  ])('%s: fills %s of the bar, lit %s', (_, level, threshold, fill, lit) => {
    const { container } = render(<LevelMeter level={level} threshold={threshold} showThreshold onThreshold={() => {}} />)
    const bar = container.querySelector('[role=slider] > div') as HTMLElement
    expect(bar.style.width).toBe(`${Number(fill) * 100}%`)
    expect(bar.hasAttribute('data-lit')).toBe(lit)
  })

  it('shows a threshold below the scale as it is, marks it at the left end, and steps it onto the scale', () => {
    const changes: number[] = []
    const { container } = render(<LevelMeter level={-90} threshold={-90} showThreshold onThreshold={(v) => changes.push(v)} />)
    expect(screen.getByText('−90 dB')).toBeTruthy()
    expect((container.querySelector('[data-threshold-mark]') as HTMLElement).style.left).toBe('0%')
    fireEvent.keyDown(screen.getByRole('slider'), { key: 'ArrowRight' })
    expect(changes).toEqual([-70])
  })

  it('sets the threshold from where the bar is pressed and dragged', () => {
    const changes: number[] = []
    render(<LevelMeter level={-90} threshold={-45} showThreshold onThreshold={(v) => changes.push(v)} />)
    const control = screen.getByRole('slider')
    vi.spyOn(control, 'getBoundingClientRect').mockReturnValue({ left: 100, width: 200, top: 0, height: 12, right: 300, bottom: 12, x: 100, y: 0 } as DOMRect)
    fireEvent.pointerDown(control, { button: 0, buttons: 1, clientX: 150, pointerId: 1 })
    fireEvent.pointerMove(control, { buttons: 1, clientX: 400, pointerId: 1 })
    fireEvent.pointerMove(control, { buttons: 0, clientX: 200, pointerId: 1 })
    expect(changes).toEqual([-57, -20])
  })

  it('tells the host while it is on screen, not while its page is hidden, and no more once gone', async () => {
    let hidden = false
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => (hidden ? 'hidden' : 'visible'))
    const turned = (to: boolean) => {
      hidden = to
      document.dispatchEvent(new Event('visibilitychange'))
    }
    const { unmount } = render(<LevelMeter level={-90} threshold={-45} showThreshold={false} onThreshold={() => {}} />)
    render(<LevelMeter level={-90} threshold={-45} showThreshold onThreshold={() => {}} />)
    await vi.waitFor(() => expect(host.state.meters).toBe(2))
    turned(true)
    await vi.waitFor(() => expect(host.state.meters).toBe(0))
    turned(true) // told once only
    unmount() // hidden already: nothing more to take back
    turned(false)
    await vi.waitFor(() => expect(host.state.meters).toBe(1))
    cleanup()
    await vi.waitFor(() => expect(host.state.meters).toBe(0))
    vi.restoreAllMocks()
  })

  it('writes its numbers with a true minus sign', () => {
    expect([dbText(-45), dbText(-44.6), dbText(0)]).toEqual(['−45 dB', '−45 dB', '0 dB'])
  })
})
