// Made by apiTypes.ts from contract.json's "api"; edit that, then run
// `npx vitest run src/ipc/apiTypes.test.ts -u`.

export type OwnClanReply = {
  clan: Clan | null
  role: string | null
  invites: ClanInvite[]
  requests: JoinRequest[]
}

export type Clan = {
  id: string
  name: string
  tag: string
  color: string
  description: string
  level: number
  into: number
  need: number
  capacity: number
  fund: number
  members: ClanMember[]
}

export type ClanMember = {
  steamId: string
  name: string
  role: string
  online: boolean
  level: number
  class?: string | null
  growth?: number | null
  hidden?: boolean
}

export type JoinRequest = {
  id: string
  name: string
  level: number
  at: number
}

export type ClanSummary = {
  id: string
  name: string
  tag: string
  color: string
  level: number
  members: number
  capacity: number
}

export type ClanInvite = {
  id: string
  clan: ClanSummary
}

export type CardClan = {
  name: string
  tag: string
  color: string
}

export type CardClanReply = {
  clan: CardClan | null
}

export type CardFace = {
  birth?: string | null
  team?: string | null
  motto?: string | null
  avatar?: string | null
}

export type OwnCardReply = {
  card: CardFace
}

export type LevelReply = {
  level?: number
  into?: number
  need?: number
}

export type NotificationsReply = {
  items: unknown[]
}

export type AccountSettingsReply = {
  settings: unknown
}

export type QuestsReply = {
  quests: Quest[]
  balance?: number
  resetAt?: QuestResets
}

export type QuestResets = {
  daily?: number
  weekly?: number
}

export type Quest = {
  id: string | number
  period: string
  label: string
  blurb?: string
  needsMod?: boolean
  progress: number
  target: number
  reward: number
  exp?: number
  done?: boolean
  claimed?: boolean
}

export type FriendsReply = {
  friends: unknown[]
  incoming: FriendRequest[]
  outgoing: FriendRequest[]
}

export type FriendRequest = {
  id: string | number
  name: string
  avatar: string | null
  at: number
}

export type ClanSearchReply = {
  clans: ClanSummary[]
  page?: number
  pages: number
  requested: (string | number)[]
}

export type LedgerReply = {
  rows: LedgerRow[]
  pages: number
}

export type LedgerRow = {
  kind: string
  name: string
  at: number
  amount: number
}

export type MemberCardReply = {
  from: CardOwner
  card: CardFace
}

export type CardOwner = {
  name: string
  class: string | null
  sex: string | null
  growth: number | null
  avatar: string | null
  clan: CardClan | null
  level: number | null
}

export type GarageReply = {
  slots: GarageSlot[]
  limit?: number
  current?: CurrentDino | null
  cooldown?: GarageCooldown | null
  command?: GarageCommand | null
  now?: number
}

export type GarageSlot = {
  id: string
  species: string
  name?: string | null
  status?: string | null
  error?: string | null
  sex?: string
  growth?: number
  elder?: boolean
  prime?: boolean
  skin?: SkinPalette | null
  storedAt?: number
  slots?: MutationSlots | null
}

export type MutationSlots = {
  active?: string[] | null
  parent?: string[] | null
  elderA?: string[] | null
  elderB?: string[] | null
}

export type CurrentDino = {
  online?: boolean
  dino?: CurrentDinoBody | null
}

export type CurrentDinoBody = {
  class?: string
  sex?: string
}

export type GarageCooldown = {
  retrieveUntil?: number | null
  storeUntil?: number | null
}

export type GarageCommand = {
  id: string
  type?: string
  status?: string
  phase?: string
  slotId?: string | null
  createdAt?: number
  executeAt?: number | null
  error?: string | null
}

export type SkinPalette = {
  markings: string
  body: string
  flank: string
  underbelly: string
  detail: string
  eyes: string
  maleDisplay: string
}

/** The answer of each endpoint, with status 200. */
export type ApiReplies = {
  'GET /api/me/clan': OwnClanReply
  'GET /api/me/clan (card)': CardClanReply
  'GET /api/me/card': OwnCardReply
  'GET /api/me/level': LevelReply
  'GET /api/me/notifications': NotificationsReply
  'GET /api/me/settings': AccountSettingsReply
  'GET /api/economy/quests': QuestsReply
  'GET /api/friends': FriendsReply
  'GET /api/clans': ClanSearchReply
  'GET /api/clans/{id}/ledger': LedgerReply
  'GET /api/clans/{id}/card': MemberCardReply
  'GET /api/garage': GarageReply
}

export type ApiEndpoint = keyof ApiReplies

/** The description these types are made from, as data: the fields and their types as written. */
export const apiFields = {
  endpoints: {
    "GET /api/me/clan": "OwnClanReply",
    "GET /api/me/clan (card)": "CardClanReply",
    "GET /api/me/card": "OwnCardReply",
    "GET /api/me/level": "LevelReply",
    "GET /api/me/notifications": "NotificationsReply",
    "GET /api/me/settings": "AccountSettingsReply",
    "GET /api/economy/quests": "QuestsReply",
    "GET /api/friends": "FriendsReply",
    "GET /api/clans": "ClanSearchReply",
    "GET /api/clans/{id}/ledger": "LedgerReply",
    "GET /api/clans/{id}/card": "MemberCardReply",
    "GET /api/garage": "GarageReply",
  },
  records: {
    "OwnClanReply": {"clan":"Clan | null = null","role":"string | null = null","invites":"ClanInvite[] = []","requests":"JoinRequest[] = []"},
    "Clan": {"id":"string","name":"string","tag":"string","color":"string = \"\"","description":"string = \"\"","level":"number = 1","into":"number = 0","need":"number = 0","capacity":"number = 0","fund":"number = 0","members":"ClanMember[] = []"},
    "ClanMember": {"steamId":"string","name":"string","role":"string = \"member\"","online":"boolean = false","level":"number = 0","class?":"string | null","growth?":"number | null","hidden?":"boolean"},
    "JoinRequest": {"id":"string","name":"string","level":"number = 0","at":"number = 0"},
    "ClanSummary": {"id":"string","name":"string","tag":"string","color":"string = \"\"","level":"number = 1","members":"number = 0","capacity":"number = 0"},
    "ClanInvite": {"id":"string","clan":"ClanSummary"},
    "CardClan": {"name":"string","tag":"string","color":"string = \"\""},
    "CardClanReply": {"clan":"CardClan | null = null"},
    "CardFace": {"birth?":"string | null","team?":"string | null","motto?":"string | null","avatar?":"string | null"},
    "OwnCardReply": {"card":"CardFace = {}"},
    "LevelReply": {"level?":"number","into?":"number","need?":"number"},
    "NotificationsReply": {"items":"unknown[] = []"},
    "AccountSettingsReply": {"settings":"unknown = null"},
    "QuestsReply": {"quests":"Quest[]","balance?":"number","resetAt?":"QuestResets"},
    "QuestResets": {"daily?":"number","weekly?":"number"},
    "Quest": {"id":"string | number","period":"string","label":"string = \"\"","blurb?":"string","needsMod?":"boolean","progress":"number = 0","target":"number = 0","reward":"number = 0","exp?":"number","done?":"boolean","claimed?":"boolean"},
    "FriendsReply": {"friends":"unknown[] = []","incoming":"FriendRequest[] = []","outgoing":"FriendRequest[] = []"},
    "FriendRequest": {"id":"string | number","name":"string","avatar":"string | null = null","at":"number = 0"},
    "ClanSearchReply": {"clans":"ClanSummary[] = []","page?":"integer","pages":"integer = 1","requested":"(string | number)[] = []"},
    "LedgerReply": {"rows":"LedgerRow[] = []","pages":"integer = 1"},
    "LedgerRow": {"kind":"string = \"\"","name":"string = \"\"","at":"number = 0","amount":"number = 0"},
    "MemberCardReply": {"from":"CardOwner","card":"CardFace = {}"},
    "CardOwner": {"name":"string = \"\"","class":"string | null = null","sex":"string | null = null","growth":"number | null = null","avatar":"string | null = null","clan":"CardClan | null = null","level":"number | null = null"},
    "GarageReply": {"slots":"GarageSlot[] = []","limit?":"number","current?":"CurrentDino | null","cooldown?":"GarageCooldown | null","command?":"GarageCommand | null","now?":"number"},
    "GarageSlot": {"id":"string","species":"string","name?":"string | null","status?":"string | null","error?":"string | null","sex?":"string","growth?":"number","elder?":"boolean","prime?":"boolean","skin?":"SkinPalette | null","storedAt?":"number","slots?":"MutationSlots | null"},
    "MutationSlots": {"active?":"string[] | null","parent?":"string[] | null","elderA?":"string[] | null","elderB?":"string[] | null"},
    "CurrentDino": {"online?":"boolean","dino?":"CurrentDinoBody | null"},
    "CurrentDinoBody": {"class?":"string","sex?":"string"},
    "GarageCooldown": {"retrieveUntil?":"number | null","storeUntil?":"number | null"},
    "GarageCommand": {"id":"string","type?":"string","status?":"string","phase?":"string","slotId?":"string | null","createdAt?":"number","executeAt?":"number | null","error?":"string | null"},
    "SkinPalette": {"markings":"string","body":"string","flank":"string","underbelly":"string","detail":"string","eyes":"string","maleDisplay":"string"},
  },
}
