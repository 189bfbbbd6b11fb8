// The clan fund's history, a page at a time.

import { useEffect, useState } from 'react'
import type { LedgerRow } from '../../ipc/api.gen'
import { webAnswer } from '../../ipc/webApi'
import { Button } from '../../ui/button'
import { PanelCard } from '../../ui/bits'
import { cn } from '../../ui/cn'
import { clanNumber, type Clan } from './clanShared'
import { agoText } from './people'
import { Isolate } from '../../ui/isolate'

export function ClanLedger({ clan }: { clan: Clan }) {
  const [page, setPage] = useState(1)
  const [state, setState] = useState<{ rows: LedgerRow[]; pages: number } | 'error' | null>(null)

  useEffect(() => {
    let current = true
    webAnswer('GET /api/clans/{id}/ledger', 'Không tải được lịch sử.', `/api/clans/${clan.id}/ledger?page=${page}`)
      .then((answer) => {
        if (!current) return
        setState(answer.ok ? answer.body : 'error')
      })
      .catch(() => current && setState('error'))
    return () => {
      current = false
    }
  }, [clan.id, clan.fund, page])

  const now = Date.now()
  const pages = state && state !== 'error' ? state.pages : 1
  return (
    <PanelCard className="gap-0 py-0" aria-label="Lịch sử quỹ">
      <div className="px-5 pt-4 pb-2 font-display font-bold">Lịch sử quỹ</div>
      <div className="flex flex-col divide-y divide-line px-5 pb-3">
        {state === null ? (
          <p className="m-0 py-2 text-sm text-faint">Đang tải…</p>
        ) : state === 'error' ? (
          <p className="m-0 py-2 text-sm text-danger-hi">Không tải được lịch sử.</p>
        ) : state.rows.length === 0 ? (
          <p className="m-0 py-2 text-sm text-faint">Chưa có giao dịch</p>
        ) : (
          state.rows.map((row, i) => (
            <div key={`${row.at}-${i}`} className="flex items-center gap-3 py-2">
              <div className="flex min-w-0 flex-1 flex-col">
                <span className="truncate text-sm font-semibold">
                  {row.kind === 'deposit' ? <Isolate>{row.name}</Isolate> : row.kind === 'upgrade' ? 'Nâng sức chứa' : 'Lập clan'}
                </span>
                <span className="text-xs text-faint">
                  {row.kind === 'deposit' ? '' : (
                    <>
                      <Isolate>{row.name}</Isolate>
                      {' · '}
                    </>
                  )}
                  {agoText(row.at, now)}
                </span>
              </div>
              <span
                className={cn(
                  'tnum text-sm font-semibold',
                  row.amount > 0 ? 'text-sage' : row.amount < 0 ? 'text-danger-hi' : 'text-mute',
                )}
              >
                {`${row.amount > 0 ? '+' : row.amount < 0 ? '\u2212' : ''}${clanNumber(Math.abs(row.amount))}`}
              </span>
            </div>
          ))
        )}
      </div>
      {pages > 1 && (
        <div className="flex items-center justify-between border-t border-line px-5 py-2">
          <Button size="sm" variant="ghost" disabled={page <= 1} onClick={() => setPage((p) => p - 1)}>
            Trước
          </Button>
          <span className="tnum text-xs text-mute">{`${page}/${pages}`}</span>
          <Button size="sm" variant="ghost" disabled={page >= pages} onClick={() => setPage((p) => p + 1)}>
            Sau
          </Button>
        </div>
      )}
    </PanelCard>
  )
}
