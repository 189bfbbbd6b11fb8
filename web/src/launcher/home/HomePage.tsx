// The launcher's first page: the game server and the player's circle at a glance.

import { TrendingDown, TrendingUp } from 'lucide-react'
import { lazy, Suspense, useEffect, useMemo, useState, type ReactNode } from 'react'
import { commands, events } from '../../ipc/commands'
import type { Actor, KillRecord, ServerRecord, VoiceStatusText } from '../../ipc/types'
import { causeInfo, killerLabel } from '../../lib/format'
import { useData, useEvent } from '../../ipc/hooks'
import { Icon, type IconName } from '../../lib/icons'
import type { FriendMessage } from '../../ipc/live.gen'
import { useLivePart, useVoiceState } from '../../stores/liveStore'
import { serverMessage } from '../../stores/live'
import { useNow } from '../../stores/pause'
import { ArenaPill, Badge, LoadError, PanelCard, PanelCardAction, PanelCardContent, PanelCardDescription, PanelCardHeader, PanelCardTitle } from '../../ui/bits'
import { cn } from '../../ui/cn'
import { Segmented } from '../../ui/segmented'
import { Skeleton } from '../../ui/skeleton'
import { FriendRequestList, useFriendsList } from '../friends'
import { dayKills, killAgeText, killBuckets, killChange, type Range } from './killStats'
import { useSameContent } from '../../lib/same'
import { Isolate } from '../../ui/isolate'

export const HOME_POLL_MS = 60000
export const RECENT_KILLS = 500

type Look = 'good' | 'warn' | 'bad' | 'muted'

export const voiceBadges: Record<VoiceStatusText, { text: string; look: Look }> = {
  open: { text: 'Đã kết nối', look: 'good' },
  connecting: { text: 'Đang kết nối', look: 'muted' },
  reconnecting: { text: 'Đang kết nối lại', look: 'warn' },
  unauthorized: { text: 'Hết phiên', look: 'bad' },
  error: { text: 'Lỗi', look: 'bad' },
  off: { text: 'Đang tắt', look: 'muted' },
}

const rangeOptions: { value: Range; label: string }[] = [
  { value: '6', label: '6 giờ' },
  { value: '12', label: '12 giờ' },
  { value: '24', label: '24 giờ' },
]

type View = 'kills' | 'friends'

// The chart library is most of the launcher's script: it loads apart, after the first screen.
const KillChart = lazy(() => import('./KillChart'))

export function StatCard({
  label,
  value,
  badge,
  line,
  hint,
  loading,
}: {
  label: string
  value: ReactNode
  badge?: ReactNode
  line: ReactNode
  hint: ReactNode
  loading?: boolean
}) {
  return (
    <PanelCard className="gap-3" aria-label={label} role="group">
      <PanelCardHeader>
        <PanelCardDescription>{label}</PanelCardDescription>
        {/* A figure reads whole: the badges beside it give way first. */}
        <div className="tnum font-display text-3xl font-bold whitespace-nowrap">{loading ? <Skeleton className="h-8 w-24" /> : value}</div>
        {badge && <PanelCardAction>{badge}</PanelCardAction>}
      </PanelCardHeader>
      <PanelCardContent className="flex flex-col gap-1 text-sm">
        <div className="flex min-w-0 items-center gap-1.5 font-semibold">{line}</div>
        <div className="text-mute">{hint}</div>
      </PanelCardContent>
    </PanelCard>
  )
}

const withIcon = (icon: IconName, text: ReactNode) => (
  <>
    <Icon name={icon} size={15} className="shrink-0 text-mute" />
    <span className="truncate">{text}</span>
  </>
)

function ActorCell({ actor }: { actor: Actor | null | undefined }) {
  return actor ? <Isolate>{killerLabel(actor)}</Isolate> : <>Môi trường</>
}

export function HomePage() {
  const now = useNow(30000)
  const liveKills = useLivePart('kills')
  const liveFriends = useLivePart('friends')
  const invites = useLivePart('invites')
  const voice = useVoiceState()
  const [range, setRange] = useState<Range>('24')
  const [view, setView] = useState<View>('kills')

  // The last record to arrive, from the poll or the live feed; a failed poll keeps it.
  const serverLoad = useData(commands.serverStatus, true, HOME_POLL_MS)
  const [server, setServer] = useState<ServerRecord | null>(null)
  useEffect(() => {
    if (serverLoad.data) setServer(serverLoad.data)
  }, [serverLoad.data])
  useEvent(events.live, (m) => {
    const record = serverMessage(m)
    if (record) setServer(record)
  })

  const killsLoad = useData(() => commands.recentKills(RECENT_KILLS), true, HOME_POLL_MS)
  const killsDone = killsLoad.data !== null || killsLoad.error !== null
  const kills = useMemo(() => dayKills(killsLoad.data ?? [], liveKills, now), [killsLoad.data, liveKills, now])
  const { last12, change } = killChange(kills, now)
  // The chart animates every new data array: the 30 s clock alone, with the same counts in the
  // same buckets, must not hand it one.
  const buckets = useSameContent(useMemo(() => killBuckets(kills, range, now), [kills, range, now]))

  const friends = useMemo(
    () =>
      Object.values(liveFriends).sort(
        (a, b) => Number(b.online === true) - Number(a.online === true) || String(a.name ?? '').localeCompare(String(b.name ?? ''), 'vi'),
      ),
    [liveFriends],
  )
  const online = friends.filter((f) => f.online === true)
  const firstOnline = online[0]

  const friendsList = useFriendsList(invites.length)
  const incoming = friendsList.data?.incoming.length ?? 0

  const voiceStatus = voice?.status ?? 'off'
  const voiceBadge = voiceBadges[voiceStatus] ?? voiceBadges.off

  return (
    <div className="flex flex-col gap-5">
      <div className="grid grid-cols-2 gap-4 xl:grid-cols-4">
        <StatCard
          label="Người chơi online"
          loading={!killsDone}
          value={server ? `${server.online} / ${server.maxPlayers}` : '—'}
          badge={server && (server.reachable ? <Badge variant="good">Trực tuyến</Badge> : <Badge variant="bad">Mất kết nối</Badge>)}
          line={withIcon('server', server ? <Isolate>{server.name}</Isolate> : 'Chưa có thông tin máy chủ')}
          hint={server ? <>Bản đồ <Isolate>{server.map}</Isolate></> : 'Đang chờ dữ liệu'}
        />
        <StatCard
          label="Kill 24 giờ qua"
          loading={!killsDone}
          value={kills.length}
          badge={
            change !== null && (
              <Badge variant="outline">
                {change >= 0 ? <TrendingUp size={13} aria-hidden="true" /> : <TrendingDown size={13} aria-hidden="true" />}
                {`${change >= 0 ? '+' : ''}${change}%`}
              </Badge>
            )
          }
          line={
            <>
              <span>{`${last12} kill trong 12 giờ gần nhất`}</span>
              {change !== null &&
                (change >= 0 ? (
                  <TrendingUp size={15} aria-hidden="true" className="text-sage" />
                ) : (
                  <TrendingDown size={15} aria-hidden="true" className="text-danger" />
                ))}
            </>
          }
          hint={change === null ? 'Chưa đủ dữ liệu để so sánh' : 'So với 12 giờ trước đó'}
        />
        <StatCard
          label="Bạn bè đang online"
          value={`${online.length} / ${friends.length}`}
          badge={online.length > 0 && <Badge variant="good">Trong game</Badge>}
          line={withIcon(
            'users',
            firstOnline ? (
              <>
                <Isolate>{firstOnline.name}</Isolate>
                {firstOnline.dino?.class && <span className="text-mute">{` · ${firstOnline.dino.class}`}</span>}
              </>
            ) : (
              'Chưa có bạn bè online'
            ),
          )}
          hint="Kết bạn trên trang web Orvane"
        />
        <StatCard
          label="Voice"
          value={typeof voice?.rttMs === 'number' ? `${voice.rttMs} ms` : '—'}
          badge={
            // Connected is not heard: a microphone or speaker that would not open stands beside it.
            <div className="flex flex-col items-end gap-1">
              <Badge variant={voiceBadge.look}>{voiceBadge.text}</Badge>
              {voice?.error != null && (
                <Badge variant="bad" className="text-right whitespace-normal">
                  {voice.error}
                </Badge>
              )}
            </div>
          }
          line={withIcon('headphones', voiceStatus === 'open' ? (voice?.inGame ? 'Đang trong game' : 'Chưa vào game') : 'Chưa vào kênh')}
          hint={voice?.radius ? `Bán kính ${Math.round(voice.radius / 100)} m quanh bạn` : 'Proximity qua WSS'}
        />
      </div>

      <PanelCard aria-label="Kill trên máy chủ" role="group">
        <PanelCardHeader>
          <PanelCardTitle>Kill trên máy chủ</PanelCardTitle>
          <PanelCardDescription>{`Số kill theo ${range === '6' ? '30 phút' : 'giờ'}, ${range} giờ gần nhất`}</PanelCardDescription>
          <PanelCardAction>
            <Segmented label="Khoảng thời gian" value={range} options={rangeOptions} onValueChange={setRange} className="w-60" />
          </PanelCardAction>
        </PanelCardHeader>
        <PanelCardContent>
          {killsLoad.error !== null && killsLoad.data === null ? (
            <div className="h-[240px]">
              <LoadError error={killsLoad.error} onRetry={killsLoad.retry} />
            </div>
          ) : killsDone ? (
            <Suspense fallback={<Skeleton className="h-[240px] w-full" />}>
              <KillChart buckets={buckets} />
            </Suspense>
          ) : (
            <Skeleton className="h-[240px] w-full" />
          )}
        </PanelCardContent>
      </PanelCard>

      <PanelCard aria-label="Bảng" role="group">
        <PanelCardContent className="flex flex-col gap-4">
          <Segmented
            label="Bảng"
            value={view}
            onValueChange={setView}
            className="w-72"
            options={[
              { value: 'kills', label: 'Kill gần đây' },
              {
                value: 'friends',
                label: (
                  <span className="inline-flex items-center gap-1.5">
                    Bạn bè
                    {incoming > 0 && (
                      <span aria-label={`${incoming} lời mời`} className="tnum inline-flex h-4 min-w-4 items-center justify-center rounded-full bg-danger px-1 text-[10px] font-bold text-white">
                        {incoming}
                      </span>
                    )}
                  </span>
                ) ,
              },
            ]}
          />
          {view === 'friends' && friendsList.data && (
            <FriendRequestList
              incoming={friendsList.data.incoming}
              outgoing={friendsList.data.outgoing}
              invites={invites}
              now={now}
              onChange={friendsList.reload}
            />
          )}
          {view === 'kills' ? <KillTable kills={kills.slice(0, 10)} now={now} /> : <FriendTable friends={friends.slice(0, 10)} />}
        </PanelCardContent>
      </PanelCard>
    </div>
  )
}

function Table({ head, children, empty }: { head: string[]; children: ReactNode[]; empty: string }) {
  return (
    <div>
      <table className="w-full border-collapse text-sm">
        <thead>
          <tr className="border-b border-line text-left text-xs text-mute">
            {head.map((h, i) => (
              <th key={h} className={cn('py-2 font-semibold', i === head.length - 1 && 'text-right')}>
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>{children}</tbody>
      </table>
      {children.length === 0 && <p className="m-0 py-6 text-center text-sm text-mute">{empty}</p>}
    </div>
  )
}

function KillTable({ kills, now }: { kills: KillRecord[]; now: number }) {
  return (
    <Table head={['Thời gian', 'Hạ gục', 'Nạn nhân', 'Nguyên nhân']} empty="Chưa có kill nào trong 24 giờ qua.">
      {kills.map((k) => {
        const cause = causeInfo(k.cause)
        const victim = k.victim
        return (
          <tr key={k.id} className="border-b border-line/60 last:border-0">
            <td className="py-2 text-mute">{killAgeText(k.t, now)}</td>
            <td className="py-2 font-semibold"><Isolate>{k.killer ? killerLabel(k.killer) : cause.label}</Isolate></td>
            <td className="py-2">
              <span className="inline-flex items-center gap-2">
                <span>
                  <ActorCell actor={victim} />
                  {victim?.kind === 'player' && victim.class && <span className="text-mute">{` · ${victim.class}`}</span>}
                </span>
                {k.battle !== undefined && k.battle !== null && <ArenaPill />}
              </span>
            </td>
            <td className="py-2 text-right">
              <Badge variant={k.cause === 'player' ? 'warn' : 'muted'}>
                <Icon name={cause.icon} size={12} />
                {cause.label}
              </Badge>
            </td>
          </tr>
        )
      })}
    </Table>
  )
}

function FriendTable({ friends }: { friends: FriendMessage[] }) {
  return (
    <Table head={['Tên', 'Trạng thái', 'Khủng long', 'Growth']} empty="Bạn chưa có bạn bè nào.">
      {friends.map((f) => (
        <tr key={String(f.steamId)} className="border-b border-line/60 last:border-0">
          <td className="py-2 font-semibold"><Isolate>{f.name}</Isolate></td>
          <td className="py-2">{f.online ? <Badge variant="good">Online</Badge> : <Badge variant="muted">Offline</Badge>}</td>
          <td className="py-2">{f.dino?.class || '—'}</td>
          <td className="tnum py-2 text-right">{typeof f.dino?.growth === 'number' ? `${Math.round(f.dino.growth * 100)}%` : '—'}</td>
        </tr>
      ))}
    </Table>
  )
}
