// The clan page: the player's clan with its members, management, fund and
// history, or, for a player without a clan, the search and creation view.

import { useData } from '../../ipc/hooks'
import { checkHttp, webAnswer } from '../../ipc/webApi'
import { useAuth } from '../../stores/auth'
import { LoadError } from '../../ui/bits'
import { Skeleton } from '../../ui/skeleton'
import type { Clan, ClanInvite, JoinRequest } from './clanShared'
import { ClanView } from './ClanView'
import { NoClanView } from './NoClanView'

export const CLAN_POLL_MS = 30000

export interface OwnClan {
  clan: Clan | null
  role: string | null
  invites: ClanInvite[]
  requests: JoinRequest[]
}

export const CLAN_UNREADABLE = 'Không đọc được thông tin clan.'

export async function loadOwnClan(): Promise<OwnClan> {
  const answer = checkHttp(await webAnswer('GET /api/me/clan', CLAN_UNREADABLE))
  if (!answer.ok) throw answer.error || 'Chưa đăng nhập.'
  return answer.body
}

export function ClanPage() {
  const auth = useAuth()
  const signedIn = auth?.loggedIn === true
  const { data, error, reload, retry } = useData(loadOwnClan, signedIn, CLAN_POLL_MS)

  let body
  if (error && !data) body = <LoadError error={error} onRetry={retry} />
  else if (!data) body = <ClanPlaceholder />
  else if (data.clan)
    body = (
      <ClanView clan={data.clan} viewerRole={data.role} requests={data.requests} myId={auth?.user?.steamId ?? ''} onDone={reload} />
    )
  else body = <NoClanView invites={data.invites} onDone={reload} />
  return (
    <section aria-label="Clan" className="flex flex-col gap-4">
      {body}
    </section>
  )
}

function ClanPlaceholder() {
  return (
    <div className="grid gap-4 xl:grid-cols-[1fr_340px]">
      <Skeleton className="h-40" />
      <Skeleton className="h-40" />
      <Skeleton className="h-64" />
    </div>
  )
}
