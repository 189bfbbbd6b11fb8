// What a player without a clan sees: founding a clan, the invitations
// received, and the search through every clan with a request to join.

import { Coins, Search } from 'lucide-react'
import { useEffect, useRef, useState } from 'react'
import { useData } from '../../ipc/hooks'
import { Icon } from '../../lib/icons'
import { AnswerShapeError, checkHttp, webAnswer } from '../../ipc/webApi'
import { Badge, EmptyState, LoadError, PanelCard } from '../../ui/bits'
import { Button } from '../../ui/button'
import { Input } from '../../ui/input'
import { Skeleton } from '../../ui/skeleton'
import { ClanBadge, clanAction, clanNumber, FOUNDING_COST, type ClanInvite, type ClanSummary } from './clanShared'
import { Isolate } from '../../ui/isolate'

export const SEARCH_DELAY_MS = 250
/** The longest query the host lets through to the web service, in bytes. */
export const MAX_QUERY_BYTES = 120

export const nameValid = (name: string) => {
  const n = [...name.trim()].length
  return n >= 3 && n <= 24
}
export const tagValid = (tag: string) => /^[A-Z0-9]{2,5}$/.test(tag)
export const cleanTag = (text: string) => text.toUpperCase().replace(/[^A-Z0-9]/g, '').slice(0, 5)

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g

/**
 * The text as a URI component with ( ) ! * ' escaped too: the host lets only
 * letters, digits and % + - _ . ~ through in a query value.
 */
export function encodeQueryValue(text: string): string {
  return encodeURIComponent(text.replace(LONE_SURROGATE, '\uFFFD')).replace(
    /[!'()*]/g,
    (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`,
  )
}

/** The search path, or null when its query is longer than the host takes. */
export function searchPath(text: string, page: number): string | null {
  const query = `q=${encodeQueryValue(text.trim())}&page=${page}`
  return query.length > MAX_QUERY_BYTES ? null : `/api/clans?${query}`
}

export const QUERY_TOO_LONG = 'Từ khoá quá dài, hãy rút ngắn để tìm.'

async function loadBalance(): Promise<number> {
  const answer = checkHttp(await webAnswer('GET /api/economy/quests', 'Không đọc được ví.'))
  const balance = answer.ok ? answer.body.balance : undefined
  if (balance === undefined) throw 'Không đọc được ví.'
  return balance
}

export function NoClanView({ invites, onDone }: { invites: ClanInvite[]; onDone: () => void }) {
  return (
    <div className="grid gap-4 lg:grid-cols-[340px_minmax(0,1fr)]">
      <div className="flex min-w-0 flex-col gap-4">
        <FoundClan onDone={onDone} />
        <Invitations invites={invites} onDone={onDone} />
      </div>
      <ClanSearch />
    </div>
  )
}

function FoundClan({ onDone }: { onDone: () => void }) {
  const [name, setName] = useState('')
  const [tag, setTag] = useState('')
  const [busy, setBusy] = useState(false)
  const wallet = useData(loadBalance)
  const valid = nameValid(name) && tagValid(tag)

  const found = async () => {
    setBusy(true)
    try {
      if (await clanAction('POST', '/api/clans', { name: name.trim(), tag }, 'Đã lập clan')) onDone()
    } finally {
      setBusy(false)
    }
  }

  return (
    <PanelCard className="gap-4 px-5" aria-label="Lập clan">
      <div className="font-display text-base font-bold">Lập clan</div>
      <label className="flex flex-col gap-1.5">
        <span className="flex justify-between text-sm font-semibold">
          Tên clan <span className="tnum text-xs font-normal text-faint">{`${[...name.trim()].length}/24`}</span>
        </span>
        <Input value={name} maxLength={24} placeholder="3–24 ký tự" onChange={(e) => setName(e.target.value)} />
      </label>
      <label className="flex flex-col gap-1.5">
        <span className="text-sm font-semibold">Tag</span>
        <Input value={tag} placeholder="2–5 chữ hoặc số" onChange={(e) => setTag(cleanTag(e.target.value))} />
      </label>
      <div className="flex items-center gap-2 text-sm">
        <Coins size={15} aria-hidden="true" className="text-amber" />
        <span className="text-mute">Chi phí lập clan</span>
        <span className="tnum ml-auto font-semibold">{`${clanNumber(FOUNDING_COST)} coin`}</span>
      </div>
      <p className="m-0 text-xs text-faint">Trừ từ ví của bạn. Bạn là chủ clan, sức chứa ban đầu 5 người.</p>
      <Button variant="amber" className="w-full" disabled={!valid || busy} onClick={() => void found()}>
        Lập clan
      </Button>
      {wallet.data !== null && <p className="m-0 text-center text-xs text-mute">{`Ví còn ${clanNumber(wallet.data)} coin`}</p>}
    </PanelCard>
  )
}

function ClanLine({ clan }: { clan: ClanSummary }) {
  return (
    <div className="flex min-w-0 flex-1 flex-col">
      <span className="truncate text-sm font-semibold">
        <Isolate>{clan.name}</Isolate> <span className="text-mute">
          [<Isolate>{clan.tag}</Isolate>]
        </span>
      </span>
      <span className="text-xs text-mute">{`Cấp ${clan.level} · ${clan.members}/${clan.capacity} người`}</span>
    </div>
  )
}

function Invitations({ invites, onDone }: { invites: ClanInvite[]; onDone: () => void }) {
  const [busy, setBusy] = useState(false)
  const answer = async (invite: ClanInvite, accept: boolean) => {
    setBusy(true)
    try {
      const ok = await clanAction(
        'POST',
        `/api/clan-invites/${invite.id}/${accept ? 'accept' : 'decline'}`,
        null,
        accept ? 'Đã vào clan' : undefined,
      )
      if (ok) onDone()
    } finally {
      setBusy(false)
    }
  }
  return (
    <PanelCard className="gap-0 py-0" aria-label="Lời mời vào clan">
      <div className="flex items-center gap-2 px-5 pt-4 pb-2">
        <span className="font-display font-bold">Lời mời vào clan</span>
        {invites.length > 0 && <Badge variant="warn">{`${invites.length} mới`}</Badge>}
      </div>
      <div className="flex flex-col divide-y divide-line px-5 pb-3">
        {invites.length === 0 ? (
          <p className="m-0 py-2 text-sm text-faint">Chưa có lời mời nào</p>
        ) : (
          invites.map((invite) => (
            <div key={invite.id} className="grid grid-cols-[44px_minmax(0,1fr)] items-center gap-x-3 gap-y-2 py-2">
              <ClanBadge tag={invite.clan.tag} color={invite.clan.color} size={44} />
              <ClanLine clan={invite.clan} />
              <div className="col-span-2 flex justify-end gap-2">
                <Button variant="amber" size="sm" disabled={busy} onClick={() => void answer(invite, true)}>
                  <Icon name="check" size={15} />
                  Chấp nhận
                </Button>
                <Button variant="ghost" size="sm" disabled={busy} onClick={() => void answer(invite, false)}>
                  Từ chối
                </Button>
              </div>
            </div>
          ))
        )}
      </div>
    </PanelCard>
  )
}

const SEARCH_FAILED = 'Máy chủ lỗi.'

export function ClanSearch() {
  const [text, setText] = useState('')
  const [page, setPage] = useState(1)
  const [retries, setRetries] = useState(0)
  const [list, setList] = useState<{ clans: ClanSummary[]; page: number; pages: number } | null>(null)
  const [error, setError] = useState<string | null>(null)
  const [tooLong, setTooLong] = useState(false)
  const [asked, setAsked] = useState<ReadonlySet<string>>(new Set())
  const [joining, setJoining] = useState<string | null>(null)
  const latest = useRef(0)

  useEffect(() => {
    const path = searchPath(text, page)
    setTooLong(path === null)
    if (path === null) {
      latest.current += 1
      return
    }
    const timer = setTimeout(() => {
      const seq = ++latest.current
      webAnswer('GET /api/clans', SEARCH_FAILED, path)
        .then((answer) => {
          if (seq !== latest.current) return
          if (!answer.ok) {
            setError(SEARCH_FAILED)
            return
          }
          const body = answer.body
          setError(null)
          setList({ clans: body.clans, page: body.page ?? page, pages: body.pages })
          if (body.requested.length) setAsked((prev) => new Set([...prev, ...body.requested.map(String)]))
        })
        .catch((err: unknown) => {
          if (seq === latest.current) setError(err instanceof AnswerShapeError ? err.message : 'Lỗi kết nối.')
        })
    }, SEARCH_DELAY_MS)
    return () => clearTimeout(timer)
  }, [text, page, retries])

  const join = async (clan: ClanSummary) => {
    setJoining(clan.id)
    try {
      if (await clanAction('POST', `/api/clans/${clan.id}/join`, null, 'Đã gửi đơn xin vào')) {
        setAsked((prev) => new Set([...prev, String(clan.id)]))
      }
    } finally {
      setJoining(null)
    }
  }

  let body
  if (tooLong) body = <p role="alert" className="m-0 py-6 text-center text-sm text-danger-hi">{QUERY_TOO_LONG}</p>
  else if (error) body = <LoadError error={error} onRetry={() => setRetries((n) => n + 1)} />
  else if (!list)
    body = (
      <div className="flex flex-col gap-2">
        {[0, 1, 2, 3, 4].map((i) => (
          <Skeleton key={i} className="h-14" />
        ))}
      </div>
    )
  else if (list.clans.length === 0)
    body = (
      <EmptyState
        icon="users"
        title="Không có clan nào"
        hint={text.trim() ? 'Thử tên hoặc tag khác.' : 'Chưa có clan nào được lập.'}
      />
    )
  else
    body = (
      <div className="flex flex-col divide-y divide-line">
        {list.clans.map((clan) => {
          const full = clan.members >= clan.capacity
          const sent = asked.has(String(clan.id))
          return (
            <div key={clan.id} className="flex items-center gap-3 py-2">
              <ClanBadge tag={clan.tag} color={clan.color} size={44} />
              <ClanLine clan={clan} />
              {full && <Badge variant="muted">Đầy</Badge>}
              <Button size="sm" disabled={sent || full || joining !== null} onClick={() => void join(clan)}>
                {sent ? 'Đã gửi' : 'Xin vào'}
              </Button>
            </div>
          )
        })}
      </div>
    )

  return (
    <PanelCard className="gap-3 px-5" aria-label="Tìm clan">
      <div className="font-display text-base font-bold">Tìm clan</div>
      <div className="relative">
        <Search size={16} aria-hidden="true" className="absolute top-1/2 left-3 -translate-y-1/2 text-faint" />
        <Input
          className="pl-9"
          aria-label="Tìm clan"
          placeholder="Tên hoặc tag clan"
          value={text}
          onChange={(e) => {
            setText(e.target.value)
            setPage(1)
          }}
        />
      </div>
      {body}
      {list && list.pages > 1 && !tooLong && (
        <div className="flex items-center justify-between">
          <Button size="sm" variant="ghost" disabled={page <= 1} onClick={() => setPage((p) => p - 1)}>
            Trước
          </Button>
          <span className="tnum text-xs text-mute">{`Trang ${list.page}/${list.pages}`}</span>
          <Button size="sm" variant="ghost" disabled={page >= list.pages} onClick={() => setPage((p) => p + 1)}>
            Sau
          </Button>
        </div>
      )}
    </PanelCard>
  )
}
