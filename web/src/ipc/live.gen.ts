// Made by liveTypes.ts from contract.json's "live"; edit that, then run
// `npx vitest run src/ipc/liveTypes.test.ts -u`.

export type Sex = 'M' | 'F'

export type ActorKind = 'player' | 'ai' | 'env'

export type KillCause = 'player' | 'ai' | 'fall' | 'drown' | 'bleed' | 'venom' | 'starve' | 'dehydrate' | 'suicide' | 'unstuck' | 'admin' | 'garage' | 'unknown'

export type BoneZone = 'head' | 'body' | 'legs'

export type Position = {
  x: number
  y: number
  z: number
  yaw: number
  nx: number
  ny: number
}

export type PrimeObjectives = {
  sanctuary?: boolean
  bornFromEgg?: boolean
  perfectDiet?: boolean
  greatMigration?: boolean
  migration?: number
  patrol?: number
  notInfertile?: boolean
  noMuscleSpasms?: boolean
  raiseJuvenile?: boolean
  speciesBonus?: boolean
  migrationZones?: string[]
  patrolZones?: string[]
  completed?: number
}

export type Dino = {
  class: string
  growth: number
  elder: boolean
  prime: boolean
  sex: Sex
  mutations: string[]
  skin?: Record<string, string>
  primeObjectives?: PrimeObjectives
}

export type Nutrients = {
  protein: [number, number]
  carbs: [number, number]
  lipids: [number, number]
}

export type Vitals = {
  health: [number, number]
  stamina: [number, number]
  hunger: [number, number]
  thirst: [number, number]
  bone: [number, number]
  blood?: [number, number]
  oxygen?: [number, number]
  boneZone?: BoneZone
  nutrients?: Nutrients
}

export type Injury = {
  fractured: boolean
  bleeding: number
  bleedPct?: number
  clogged?: boolean
}

export type Group = {
  id: number
  leader: boolean
}

export type FriendDino = {
  class: string
  growth: number
}

export type CardFrom = {
  name: string
  avatar: string | null
  class: string | null
  sex: Sex | null
  growth: number | null
  prime: boolean | null
  clan?: unknown
  level?: number
}

export type CardBody = {
  birth: string
  team: string
  motto: string
  avatar: string | null
}

export type InviteFrom = {
  name: string
  avatar: string | null
}

export type BattlePlayer = {
  name: string
  class: string | null
  alive: boolean
  hpPct: number
}

export type BattleTeam = {
  players: BattlePlayer[]
}

export type Spot = {
  x: number
  y: number
}

export type AiZone = {
  id: string
  name: string
  center: [number, number, number]
  radiusM: number
  openedAt: number
  closesAt: number
  alive: number
  cap: number
  big: number
  species: string[]
  nx: number
  ny: number
}

export type Actor = {
  kind: ActorKind
  name?: string
  steamId?: string
  class?: string
  sex?: Sex
  growth?: number
  prime?: boolean
  elder?: boolean
}

export type Xyz = {
  x: number
  y: number
  z: number
}

export type Restart = {
  at: number
  kind: string
}

export type PlayerMessage = {
  type: 'player'
  t: number
  steamId: string
  name: string
  online: boolean
  dino: Dino
  pos: Position
  vitals: Vitals
  injury: Injury
  group?: Group
}

export type PosMessage = {
  type: 'pos'
  t: number
  steamId: string
  pos: Position
  health: [number, number]
  stamina: [number, number]
  injury: Injury
  bone?: [number, number]
  blood?: [number, number]
  oxygen?: [number, number]
  boneZone?: BoneZone
}

export type FriendMessage = {
  type: 'friend'
  t: number
  steamId: string
  name: string
  online: boolean
  dino: FriendDino | null
  pos: Position | null
}

export type FriendsMessage = {
  type: 'friends'
  ids: string[]
}

export type MateMessage = {
  type: 'mate'
  t: number
  steamId: string
  name: string
  online: boolean
  leader: boolean
  dino: FriendDino | null
  pos: Position | null
}

export type CardMessage = {
  type: 'card'
  t: number
  shareId: string
  expiresAt: number
  distanceM: number | null
  from: CardFrom
  card: CardBody
}

export type FriendRequestMessage = {
  type: 'friend-request'
  t: number
  id: unknown
  from: InviteFrom
  via: string | null
}

export type BattleMessage = {
  type: 'battle'
  t: number
  id: string | null
  phase: string
  summonAt: number | null
  returnAt: number | null
  fightAt: number | null
  endAt: number | null
  myTeam: number | null
  teams: BattleTeam[]
  winner: number | null
  reason: string | null
  error: string | null
}

export type ClanmateMessage = {
  type: 'clanmate'
  t: number
  steamId: string
  name: string
  online: boolean
  dino: FriendDino | null
  pos: Position | null
  clanId: unknown | null
  color: string | null
  role: string | null
  hidden?: unknown
}

export type ClanMessage = {
  type: 'clan'
  id: unknown | null
  tag: string | null
  color: string | null
  ids: string[]
}

export type PartyMessage = {
  type: 'party'
  t: number
  id: number | null
  leader: string | null
  members: string[]
  route: Spot[]
}

export type AizonesMessage = {
  type: 'aizones'
  t: number
  zones: AiZone[]
  next: unknown[]
}

export type AizoneOpenMessage = {
  type: 'aizone-open'
  t: number
  id: string
  name: string
  species: string[]
  closesAt: number
}

export type KillMessage = {
  type: 'kill'
  id: string
  t: number
  cause: KillCause
  killer: Actor | null
  victim: Actor
  pos: Xyz | null
  battle?: string
}

export type DamageMessage = {
  type: 'damage'
  id: string
  t: number
  source: Actor
  target: Actor
  amount: number
  fracture: boolean
  bone: boolean
  crit: boolean
  crush: boolean
  bleed: boolean
  zone?: string
}

export type ServerMessage = {
  type: 'server'
  t: number
  name: string
  online: number
  maxPlayers: number
  map: string
  reachable: boolean
  restart?: Restart
}

export type NotifyMessage = {
  type: 'notify'
  t: number
  id: number
  kind: string
  title: string
  body: string
  meta: unknown
  important: boolean
}

export type NotifyRevokeMessage = {
  type: 'notify-revoke'
  t: number
  id: number
}

/** Each record by its name. */
export type LiveRecords = {
  Position: Position
  PrimeObjectives: PrimeObjectives
  Dino: Dino
  Nutrients: Nutrients
  Vitals: Vitals
  Injury: Injury
  Group: Group
  FriendDino: FriendDino
  CardFrom: CardFrom
  CardBody: CardBody
  InviteFrom: InviteFrom
  BattlePlayer: BattlePlayer
  BattleTeam: BattleTeam
  Spot: Spot
  AiZone: AiZone
  Actor: Actor
  Xyz: Xyz
  Restart: Restart
}

/** Each kind of live message by its "type". */
export type LiveKinds = {
  'player': PlayerMessage
  'pos': PosMessage
  'friend': FriendMessage
  'friends': FriendsMessage
  'mate': MateMessage
  'card': CardMessage
  'friend-request': FriendRequestMessage
  'battle': BattleMessage
  'clanmate': ClanmateMessage
  'clan': ClanMessage
  'party': PartyMessage
  'aizones': AizonesMessage
  'aizone-open': AizoneOpenMessage
  'kill': KillMessage
  'damage': DamageMessage
  'server': ServerMessage
  'notify': NotifyMessage
  'notify-revoke': NotifyRevokeMessage
}

export type LiveType = keyof LiveKinds
export type LiveMessage = LiveKinds[LiveType]

/** The description these types are made from, as data: each owner's fields and their types as written. */
export const liveFields = {
  kinds: {
    "player": {"t":"number","steamId":"string","name":"string","online":"boolean","dino":"Dino","pos":"Position","vitals":"Vitals","injury":"Injury","group?":"Group"},
    "pos": {"t":"number","steamId":"string","pos":"Position","health":"[number, number]","stamina":"[number, number]","injury":"Injury","bone?":"[number, number]","blood?":"[number, number]","oxygen?":"[number, number]","boneZone?":"BoneZone"},
    "friend": {"t":"number","steamId":"string","name":"string","online":"boolean","dino":"FriendDino | null","pos":"Position | null"},
    "friends": {"ids":"string[]"},
    "mate": {"t":"number","steamId":"string","name":"string","online":"boolean","leader":"boolean","dino":"FriendDino | null","pos":"Position | null"},
    "card": {"t":"number","shareId":"string","expiresAt":"number","distanceM":"number | null","from":"CardFrom","card":"CardBody"},
    "friend-request": {"t":"number","id":"unknown","from":"InviteFrom","via":"string | null"},
    "battle": {"t":"number","id":"string | null","phase":"string","summonAt":"number | null","returnAt":"number | null","fightAt":"number | null","endAt":"number | null","myTeam":"integer | null","teams":"BattleTeam[]","winner":"integer | null","reason":"string | null","error":"string | null"},
    "clanmate": {"t":"number","steamId":"string","name":"string","online":"boolean","dino":"FriendDino | null","pos":"Position | null","clanId":"unknown | null","color":"string | null","role":"string | null","hidden?":"unknown"},
    "clan": {"id":"unknown | null","tag":"string | null","color":"string | null","ids":"string[]"},
    "party": {"t":"number","id":"integer | null","leader":"string | null","members":"string[]","route":"Spot[]"},
    "aizones": {"t":"number","zones":"AiZone[]","next":"unknown[]"},
    "aizone-open": {"t":"number","id":"string","name":"string","species":"string[]","closesAt":"number"},
    "kill": {"id":"string","t":"number","cause":"KillCause","killer":"Actor | null","victim":"Actor","pos":"Xyz | null","battle?":"string"},
    "damage": {"id":"string","t":"number","source":"Actor","target":"Actor","amount":"number","fracture":"boolean","bone":"boolean","crit":"boolean","crush":"boolean","bleed":"boolean","zone?":"string"},
    "server": {"t":"number","name":"string","online":"integer","maxPlayers":"integer","map":"string","reachable":"boolean","restart?":"Restart"},
    "notify": {"t":"number","id":"integer","kind":"string","title":"string","body":"string","meta":"unknown","important":"boolean"},
    "notify-revoke": {"t":"number","id":"integer"},
  },
  records: {
    "Position": {"x":"number","y":"number","z":"number","yaw":"number","nx":"number","ny":"number"},
    "PrimeObjectives": {"sanctuary?":"boolean","bornFromEgg?":"boolean","perfectDiet?":"boolean","greatMigration?":"boolean","migration?":"integer","patrol?":"integer","notInfertile?":"boolean","noMuscleSpasms?":"boolean","raiseJuvenile?":"boolean","speciesBonus?":"boolean","migrationZones?":"string[]","patrolZones?":"string[]","completed?":"integer"},
    "Dino": {"class":"string","growth":"number","elder":"boolean","prime":"boolean","sex":"Sex","mutations":"string[]","skin?":"Record<string, string>","primeObjectives?":"PrimeObjectives"},
    "Nutrients": {"protein":"[number, number]","carbs":"[number, number]","lipids":"[number, number]"},
    "Vitals": {"health":"[number, number]","stamina":"[number, number]","hunger":"[number, number]","thirst":"[number, number]","bone":"[number, number]","blood?":"[number, number]","oxygen?":"[number, number]","boneZone?":"BoneZone","nutrients?":"Nutrients"},
    "Injury": {"fractured":"boolean","bleeding":"number","bleedPct?":"number","clogged?":"boolean"},
    "Group": {"id":"integer","leader":"boolean"},
    "FriendDino": {"class":"string","growth":"number"},
    "CardFrom": {"name":"string","avatar":"string | null","class":"string | null","sex":"Sex | null","growth":"number | null","prime":"boolean | null","clan?":"unknown","level?":"integer"},
    "CardBody": {"birth":"string","team":"string","motto":"string","avatar":"string | null"},
    "InviteFrom": {"name":"string","avatar":"string | null"},
    "BattlePlayer": {"name":"string","class":"string | null","alive":"boolean","hpPct":"number"},
    "BattleTeam": {"players":"BattlePlayer[]"},
    "Spot": {"x":"number","y":"number"},
    "AiZone": {"id":"string","name":"string","center":"[number, number, number]","radiusM":"number","openedAt":"number","closesAt":"number","alive":"integer","cap":"integer","big":"integer","species":"string[]","nx":"number","ny":"number"},
    "Actor": {"kind":"ActorKind","name?":"string","steamId?":"string","class?":"string","sex?":"Sex","growth?":"number","prime?":"boolean","elder?":"boolean"},
    "Xyz": {"x":"number","y":"number","z":"number"},
    "Restart": {"at":"number","kind":"string"},
  },
  enums: {
    "Sex": ["M","F"],
    "ActorKind": ["player","ai","env"],
    "KillCause": ["player","ai","fall","drown","bleed","venom","starve","dehydrate","suicide","unstuck","admin","garage","unknown"],
    "BoneZone": ["head","body","legs"],
  },
}
