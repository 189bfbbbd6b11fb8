// Whole live messages as the host writes them, every field there, for tests that need one kind
// with a few fields of their own.

import type { Actor, LiveKinds, LiveType, Position } from '../ipc/live.gen'

export const position: Position = { x: 0, y: 0, z: 0, yaw: 0, nx: 0.5, ny: 0.5 }
const actor: Actor = { kind: 'player' }

const defaults: { [K in LiveType]: Omit<LiveKinds[K], 'type'> } = {
  player: {
    t: 0,
    steamId: 'me',
    name: 'Người chơi',
    online: true,
    dino: { class: 'Tenontosaurus', growth: 1, elder: false, prime: false, sex: 'M', mutations: [] },
    pos: position,
    vitals: { health: [100, 100], stamina: [100, 100], hunger: [100, 100], thirst: [100, 100], bone: [100, 100] },
    injury: { fractured: false, bleeding: 0 },
  },
  pos: { t: 0, steamId: 'me', pos: position, health: [100, 100], stamina: [100, 100], injury: { fractured: false, bleeding: 0 } },
  friend: { t: 0, steamId: 'f1', name: 'Bạn', online: true, dino: null, pos: null },
  friends: { ids: [] },
  mate: { t: 0, steamId: 'm1', name: 'Đồng đội', online: true, leader: false, dino: null, pos: null },
  card: {
    t: 0,
    shareId: 's1',
    expiresAt: 30000,
    distanceM: null,
    from: { name: 'Người gửi', avatar: null, class: null, sex: null, growth: null, prime: null },
    card: { birth: '', team: '', motto: '', avatar: null },
  },
  'friend-request': { t: 0, id: 1, from: { name: 'Người mời', avatar: null }, via: null },
  battle: {
    t: 0,
    id: 'b1',
    phase: 'fight',
    summonAt: null,
    returnAt: null,
    fightAt: null,
    endAt: null,
    myTeam: null,
    teams: [],
    winner: null,
    reason: null,
    error: null,
  },
  clanmate: { t: 0, steamId: 'c1', name: 'Thành viên', online: true, dino: null, pos: null, clanId: null, color: null, role: null },
  clan: { id: 'clan1', tag: null, color: null, ids: [] },
  party: { t: 0, id: 1, leader: null, members: [], route: [] },
  aizones: { t: 0, zones: [], next: [] },
  'aizone-open': { t: 0, id: 'z1', name: '', species: [], closesAt: 0 },
  kill: { id: 'k1', t: 0, cause: 'unknown', killer: null, victim: actor, pos: null },
  damage: { id: 'd1', t: 0, source: actor, target: actor, amount: 0, fracture: false, bone: false, crit: false, crush: false, bleed: false },
  server: { t: 0, name: 'Máy chủ', online: 0, maxPlayers: 0, map: '', reachable: true },
  notify: { t: 0, id: 1, kind: 'admin', title: '', body: '', meta: null, important: false },
  'notify-revoke': { t: 0, id: 1 },
}

/** A message of `type` with every field the host writes, `over` replacing some of them. */
export function liveMessage<K extends LiveType>(type: K, over: Partial<LiveKinds[K]> = {}): LiveKinds[K] {
  return { type, ...defaults[type], ...over } as LiveKinds[K]
}
