import type { OrvaneBridge } from '../ipc/shell'
import contract from '../ipc/contract.json'
import type { AuthStatus, LiveStatus, ProxyReply, Settings, UpdateInfo, User } from '../ipc/types'

type AnswerFn = (args: object | undefined, host: FakeHost) => unknown
type Answer = unknown | AnswerFn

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
        const value = typeof answer === 'function' ? answer(args, host) : answer
        return Promise.resolve(value)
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

// ---------------------------------------------------------------------------
// The whole host contract: every command the pages may send and the events the
// host emits in answer, with the host's own error texts.

/** The record `default_settings` answers: the host's defaults, as the contract records them. */
export function defaultSettings(): Settings {
  return structuredClone(contract.settingsDefaults) as Settings
}

export const sampleUser: User = {
  steamId: '76561198000000001',
  name: 'Mẫu',
  avatar: null,
  admin: false,
  ban: null,
}

// Paths the host's web proxy lets through, by method. {id} is 1 to 64 of
// letters, digits, "-" and "_"; queries are checked separately. The contract's
// samples keep this in step with the host's own list.
const ID = '[A-Za-z0-9_-]{1,64}'
const ALLOWED: Record<string, string[]> = {
  GET: [
    '/api/skins?',
    '/api/me/notifications',
    '/api/me/card',
    '/api/me/settings',
    '/api/me/level',
    '/api/me/clan',
    '/api/friends',
    '/api/economy/quests',
    '/api/garage',
    '/api/skins',
    '/api/clans?',
    '/api/clans/{id}',
    '/api/clans/{id}/card?',
    '/api/clans/{id}/ledger?',
  ],
  PUT: ['/api/me/card', '/api/me/route', '/api/me/settings'],
  POST: [
    '/api/me/notifications/read',
    '/api/me/card/share',
    '/api/me/card/friend',
    '/api/friends/{id}/accept',
    '/api/friends/{id}/decline',
    '/api/economy/quests',
    '/api/clans',
    '/api/clans/{id}/join',
    '/api/clans/{id}/leave',
    '/api/clans/{id}/invite',
    '/api/clans/{id}/kick',
    '/api/clans/{id}/role',
    '/api/clans/{id}/deposit',
    '/api/clans/{id}/upgrade',
    '/api/clans/{id}/transfer',
    '/api/clan-requests/{id}/approve',
    '/api/clan-requests/{id}/reject',
    '/api/clan-invites/{id}/accept',
    '/api/clan-invites/{id}/decline',
    '/api/player/skin',
    '/api/player/slay',
    '/api/player/unstuck',
    '/api/skins',
    '/api/garage/store',
    '/api/garage/cancel',
    '/api/garage/retrieve/{id}',
  ],
  PATCH: ['/api/clans/{id}', '/api/garage/{id}', '/api/skins/{id}'],
  DELETE: ['/api/friends/{id}', '/api/clans/{id}', '/api/garage/{id}', '/api/skins/{id}'],
}

const QUERY_KEYS: Record<string, string[]> = {
  '/api/skins?': ['species'],
  '/api/clans?': ['q', 'page'],
  '/api/clans/{id}/card?': ['steamId'],
  '/api/clans/{id}/ledger?': ['q', 'page'],
}

function queryAllowed(pattern: string, query: string | undefined): boolean {
  const keys = QUERY_KEYS[pattern]
  if (query === undefined) return pattern !== '/api/clans/{id}/card?' && pattern !== '/api/skins?'
  if (!keys || query.length > 120) return false
  const pairs = query.split('&').map((p) => p.split('='))
  if (pairs.some((p) => p.length !== 2 || !keys.includes(p[0]))) return false
  if (pattern === '/api/clans/{id}/card?') return pairs.length === 1 && /^[0-9]{1,20}$/.test(pairs[0][1])
  if (pattern === '/api/skins?') return pairs.length === 1 && /^[A-Za-z0-9]{1,40}$/.test(pairs[0][1])
  return pairs.every(([, v]) => /^[A-Za-z0-9%+\-_.~]*$/.test(v))
}

export function proxyPathAllowed(method: string, path: string): boolean {
  const [bare, query] = path.split(/\?(.*)/s, 2)
  return (ALLOWED[method] ?? []).some((pattern) => {
    const plain = pattern.replace(/\?$/, '')
    const re = new RegExp(`^${plain.replaceAll('{id}', ID)}$`)
    if (!re.test(bare)) return false
    return pattern.endsWith('?') ? queryAllowed(pattern, query) : query === undefined
  })
}

const DINO_PART = '[A-Za-z0-9][A-Za-z0-9._-]{0,95}'
const DINO_PATH = new RegExp(`^/api/assets/dino/${DINO_PART}/${DINO_PART}$`)

/** A route may answer later, to hold a request in flight. */
export type ProxyRoute = (body: unknown) => ProxyReply | Promise<ProxyReply>

export interface ContractState {
  auth: AuthStatus
  settings: Settings
  /** When set, `save_settings` fails with this cause, as a file error would. */
  saveError: string | null
  liveStatus: LiveStatus
  modes: { edit: boolean; bigmap: boolean; menu: boolean }
  typing: boolean
  /** Level meters the pages say are on screen. */
  meters: number
  /** The page holds the next Escape (set_overlay_escape). */
  escapeClaimed: boolean
  overlayShown: boolean
  elevated: boolean
  elevatedDismissed: boolean
  update: UpdateInfo
  webBase: string
  opened: string[]
  reports: { kind: string; message: string; stack: string | null; context: unknown }[]
  logs: { note: string; context: unknown }[]
  /** When set, `send_log` fails with this outcome text. */
  sendLogError: string | null
  pongs: number
  server: unknown
  kills: unknown[]
  devices: { inputs: string[]; outputs: string[] }
  /** Web API replies by "METHOD /path"; an allowed path without one answers 404. */
  routes: Record<string, ProxyReply | ProxyRoute>
  /** Proxied requests that reached the web service. */
  sent: { method: string; path: string; body: unknown }[]
  dinoAssets: Record<string, Uint8Array>
  maximized: boolean
  visible: boolean
  /** Whether the page asked for compositing (shell:composite_on) and has not given it back. */
  composited: boolean
  /** Whether the screen has a compositing manager (shell:screen_composited). */
  screenComposited: boolean
  /** The boxes the page reported last (shell:page_boxes), none before a report. */
  pageBoxes: number[][] | null
  /** Whether the desktop carries the overlay (overlay_available). */
  overlayAvailable: boolean
}

export interface ContractHost extends FakeHost {
  state: ContractState
  /** The commands this host answers. */
  handled: string[]
  /** Pushes one live message to the page. */
  live(message: unknown): void
  /** The Escape key while a mode is on: the page's when it holds it, else the highest mode ends. */
  pressEscape(): void
}

const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v)

// The settings save keeps every key of the base and takes from the value what
// has the same JSON kind; `rev` always stays the stored one.
function repairOnto(base: unknown, value: unknown): unknown {
  if (isObject(base)) {
    if (!isObject(value)) return base
    const out: Record<string, unknown> = {}
    for (const key of Object.keys(base)) out[key] = repairOnto(base[key], value[key])
    return out
  }
  if (base === null) return typeof value === 'string' || value === null ? value : base
  if (typeof base === 'string' && value === null) return value
  return typeof value === typeof base ? value : base
}

// A save that names the record it was made on carries only what differs from
// that record onto the stored one, as the host does.
function changedOnto(current: unknown, basedOn: unknown, edited: unknown): unknown {
  if (!isObject(edited) || Object.keys(edited).length === 0) {
    return JSON.stringify(edited) === JSON.stringify(basedOn) ? current : edited
  }
  const out: Record<string, unknown> = isObject(current) ? { ...current } : {}
  const before = isObject(basedOn) ? basedOn : {}
  for (const key of Object.keys(edited)) out[key] = changedOnto(out[key], before[key], edited[key])
  return out
}

function parsesAsWebUrl(text: string): boolean {
  try {
    const url = new URL(text)
    return url.protocol === 'http:' || url.protocol === 'https:'
  } catch {
    return false
  }
}

/**
 * A fake host speaking the whole command and event contract, for page tests.
 * `overrides` replaces single commands, as `installFakeHost` answers do.
 */
export function installContractHost(
  options: { label?: string; version?: string; state?: Partial<ContractState>; overrides?: Record<string, Answer> } = {},
): ContractHost {
  const state: ContractState = {
    auth: { loggedIn: false, user: null },
    settings: defaultSettings(),
    saveError: null,
    liveStatus: 'off',
    modes: { edit: false, bigmap: false, menu: false },
    typing: false,
    meters: 0,
    escapeClaimed: false,
    overlayShown: false,
    elevated: false,
    elevatedDismissed: false,
    update: { available: false, version: null, notes: null },
    webBase: 'https://orvane.example',
    opened: [],
    reports: [],
    logs: [],
    sendLogError: null,
    pongs: 0,
    server: { map: 'Gateway', maxPlayers: 100, name: 'Orvane #1', online: 12, reachable: true, t: 0, type: 'server' },
    kills: [],
    devices: { inputs: [], outputs: [] },
    routes: {},
    sent: [],
    dinoAssets: {},
    maximized: false,
    visible: true,
    composited: false,
    screenComposited: true,
    pageBoxes: null,
    overlayAvailable: true,
    ...options.state,
  }

  const copy = <T>(v: T): T => structuredClone(v)
  const a = (args: object | undefined) => (args ?? {}) as Record<string, unknown>

  const setMode = (host: FakeHost, mode: 'edit' | 'bigmap' | 'menu', on: boolean) => {
    if (state.modes[mode] === on) return
    state.modes[mode] = on
    host.emit(`overlay://${mode}`, on)
  }

  const answers: Record<string, AnswerFn | null> = {
    auth_status: () => copy(state.auth),
    login: (_args, host) => {
      state.auth = { loggedIn: true, user: copy(sampleUser) }
      host.emit('auth://changed', copy(state.auth))
      return copy(state.auth)
    },
    logout: (_args, host) => {
      state.auth = { loggedIn: false, user: null }
      for (const mode of ['edit', 'bigmap', 'menu'] as const) setMode(host, mode, false)
      host.emit('auth://changed', copy(state.auth))
      return null
    },
    get_settings: () => copy(state.settings),
    default_settings: () => defaultSettings(),
    save_settings: (args, host) => {
      if (state.saveError !== null) throw `Không lưu được cài đặt: ${state.saveError}`
      const { settings, basedOn } = a(args)
      const wanted = basedOn === undefined ? settings : changedOnto(state.settings, basedOn, settings)
      const saved = repairOnto(state.settings, wanted) as Settings
      saved.rev = state.settings.rev
      state.settings = saved
      host.emit('settings://changed', copy(saved))
      return copy(saved)
    },
    web_base: () => state.webBase,
    live_status: () => state.liveStatus,
    server_status: () => {
      if (typeof state.server === 'string') throw state.server
      return copy(state.server)
    },
    recent_kills: (args) => copy(state.kills.slice(0, Number(a(args).n))),
    audio_devices: () => copy(state.devices),
    set_overlay_edit: (args, host) => {
      if (state.auth.loggedIn) setMode(host, 'edit', Boolean(a(args).on))
      return null
    },
    set_overlay_menu: (args, host) => {
      setMode(host, 'menu', Boolean(a(args).on))
      return null
    },
    set_overlay_bigmap: (args, host) => {
      if (state.overlayShown) setMode(host, 'bigmap', Boolean(a(args).on))
      return null
    },
    set_voice_meter: (args) => {
      state.meters += a(args).on ? 1 : -1
      return null
    },
    set_overlay_typing: (args) => {
      state.typing = Boolean(a(args).on)
      return null
    },
    set_overlay_escape: (args) => {
      state.escapeClaimed = Boolean(a(args).on)
      return null
    },
    open_url: (args) => {
      const url = a(args).url
      if (typeof url !== 'string' || !parsesAsWebUrl(url)) throw 'Liên kết không hợp lệ'
      state.opened.push(url)
      return null
    },
    check_update: () => copy(state.update),
    install_update: () => {
      if (!state.update.available) throw 'Không có bản cập nhật'
      return new Promise(() => {}) // the program restarts; the call never settles
    },
    report_error: (args) => {
      const { kind, message, stack, context } = a(args)
      state.reports.push({
        kind: kind === 'hang' ? 'hang' : 'error',
        message: String(message),
        stack: (stack as string | null) ?? null,
        context,
      })
      return null
    },
    send_log: (args) => {
      if (state.sendLogError !== null) throw state.sendLogError
      const { note, context } = a(args)
      state.logs.push({ note: String(note), context })
      // The host answers the id that the web service gave the report.
      return `rep-${state.logs.length}`
    },
    elevated_notice: () => state.elevated && !state.elevatedDismissed,
    dismiss_elevated_notice: (_args, host) => {
      state.elevatedDismissed = true
      host.emit('game://elevated', false)
      return null
    },
    overlay_available: () => state.overlayAvailable,
    overlay_pong: () => {
      state.pongs += 1
      return null
    },
    garage: (args) => {
      const { method, path, body } = a(args)
      if (typeof method !== 'string' || !['GET', 'POST', 'PUT', 'PATCH', 'DELETE'].includes(method)) {
        throw 'Phương thức không hợp lệ'
      }
      if (typeof path !== 'string' || !proxyPathAllowed(method, path)) throw 'Đường dẫn không hợp lệ'
      if (!state.auth.loggedIn) return { status: 401, body: null }
      state.sent.push({ method, path, body: body ?? null })
      const route = state.routes[`${method} ${path}`]
      if (route === undefined) return { status: 404, body: null }
      if (typeof route !== 'function') return copy(route)
      const reply = route(body ?? null)
      return reply instanceof Promise ? reply.then(copy) : copy(reply)
    },
    dino_asset: (args) => {
      const path = a(args).path
      if (typeof path !== 'string' || (path !== '/assets/dino/catalog.json' && !DINO_PATH.test(path))) {
        throw 'Đường dẫn không hợp lệ'
      }
      const bytes = state.dinoAssets[path]
      if (!bytes) throw 'Không tải được model'
      // The host answers the bytes as one base64 text (the bridge carries JSON only).
      let binary = ''
      for (const b of bytes) binary += String.fromCharCode(b)
      return btoa(binary)
    },
    'shell:minimize': null,
    'shell:toggle_maximize': () => {
      state.maximized = !state.maximized
      return null
    },
    // A close request hides the launcher to the tray; the overlay refuses it.
    'shell:close': (_args, host) => {
      if (host.label === 'main' && state.visible) {
        state.visible = false
        host.emit('main://visible', false)
      }
      return null
    },
    'shell:is_maximized': () => state.maximized,
    'shell:is_visible': () => state.visible,
    'shell:start_dragging': null,
    'shell:composite_on': () => {
      state.composited = true
      return null
    },
    'shell:composite_off': () => {
      state.composited = false
      return null
    },
    'shell:screen_composited': () => state.screenComposited,
    'shell:page_boxes': (args) => {
      const boxes = a(args).boxes
      if (!Array.isArray(boxes)) throw 'page_boxes: "boxes" is not a list'
      state.pageBoxes = copy(boxes as number[][])
      return null
    },
  }

  const host = installFakeHost({ ...answers, ...options.overrides }, { label: options.label, version: options.version }) as ContractHost
  host.state = state
  host.handled = Object.keys(answers)
  host.live = (message) => host.emit('live://msg', message)
  host.pressEscape = () => {
    if (state.escapeClaimed) {
      state.escapeClaimed = false
      host.emit('overlay://hotkey', 'escape')
      return
    }
    const mode = (['edit', 'bigmap', 'menu'] as const).find((m) => state.modes[m])
    if (mode) setMode(host, mode, false)
    if (!state.modes.edit && !state.modes.bigmap && !state.modes.menu) state.escapeClaimed = false
  }
  return host
}
