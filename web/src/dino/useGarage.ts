// The garage's state and actions: what the web service keeps for the player, read again on
// its own schedule, the service's clock, the outcome of each command, and the requests that
// store, retrieve, rename, delete, cancel, slay and unstick.

import { useCallback, useEffect, useRef, useState } from 'react'
import { useData } from '../ipc/hooks'
import { checkHttp } from '../ipc/webApi'
import { toast } from '../notices/toaster'
import {
  actionFailure,
  commandOutcome,
  failureText,
  garageRequests,
  loadErrorOf,
  NOT_SIGNED_IN,
  playerAction,
  pollInterval,
  rememberedGarage,
  rememberGarage,
  type ActionReply,
  type Garage,
  type GarageSlot,
  type Notice,
  type PlayerAction,
} from './garage'

const NOTICE_MS = 6000
const TICK_MS = 250

/**
 * The garage as the web service last said, read again on its own schedule while the panel shows,
 * with the service's clock, the outcome of the last command, and the actions on it.
 */
export function useGarage(active: boolean) {
  const remembered = rememberedGarage()
  const [garage, setGarage] = useState<Garage | null>(remembered?.body ?? null)
  const [loadError, setLoadError] = useState<string | null>(null)
  const [inFlight, setInFlight] = useState<string | null>(null)
  const [notice, setNotice] = useState<Notice | null>(null)
  const [acting, setActing] = useState(false)
  const offset = useRef(remembered?.offset ?? 0)
  const [now, setNow] = useState(() => Date.now() + offset.current)
  const seen = useRef(remembered?.body.command ? { id: remembered.body.command.id, status: remembered.body.command.status } : null)

  const load = useCallback(async () => checkHttp(await garageRequests.fetch()), [])
  const { data: reply, error: hookError, reload, retry } = useData(load, active, pollInterval(garage))

  useEffect(() => {
    if (!reply) return
    const failed = loadErrorOf(reply)
    if (failed) {
      setLoadError(failed)
      return
    }
    const body = reply.body as Garage
    const outcome = commandOutcome(seen.current, body.command)
    if (outcome) setNotice(outcome)
    seen.current = body.command ? { id: body.command.id, status: body.command.status } : null
    if (typeof body.now === 'number') offset.current = body.now - Date.now()
    rememberGarage(body, offset.current)
    setNow(Date.now() + offset.current)
    setLoadError(null)
    setGarage(body)
  }, [reply])

  useEffect(() => {
    if (!active) return
    const timer = setInterval(() => setNow(Date.now() + offset.current), TICK_MS)
    return () => clearInterval(timer)
  }, [active])

  useEffect(() => {
    if (!notice) return
    const timer = setTimeout(() => setNotice(null), NOTICE_MS)
    return () => clearTimeout(timer)
  }, [notice])

  const run = async (key: string, send: () => Promise<{ status: number; body: ActionReply | null }>, cancel = false) => {
    setInFlight(key)
    try {
      const answer = await send()
      const failed = actionFailure(answer, 'Không thực hiện được thao tác.')
      if (failed) setNotice({ tone: 'error', text: failed })
      else if (cancel) setNotice({ tone: 'ok', text: 'Đã huỷ lệnh.' })
      reload()
    } catch (err) {
      setNotice({ tone: 'error', text: failureText(err) })
    } finally {
      setInFlight(null)
    }
  }

  const rename = async (slot: GarageSlot, name: string): Promise<boolean> => {
    try {
      const answer = await garageRequests.rename(slot.id, name)
      const failed = actionFailure(answer, 'Không đổi được tên.')
      if (failed) {
        setNotice({ tone: 'error', text: failed })
        return false
      }
      reload()
      return true
    } catch (err) {
      setNotice({ tone: 'error', text: failureText(err) })
      return false
    }
  }

  const act = async (action: PlayerAction) => {
    setActing(true)
    const id = toast.loading(action === 'slay' ? 'Đang slay…' : 'Đang thoát kẹt…')
    try {
      const { status, body } = await playerAction(action)
      if (status === 202) toast.message(body?.error || 'Máy chủ đang xử lý…', { id })
      else if (status === 429) toast.error(body?.error || 'Thao tác quá nhanh, thử lại sau.', { id })
      else if (status === 401) toast.error(NOT_SIGNED_IN, { id })
      else if (status >= 400 || body?.ok === false) toast.error(body?.error || 'Không thực hiện được.', { id })
      else toast.success(action === 'slay' ? 'Đã slay khủng long' : 'Đã thoát kẹt', { id })
    } catch (err) {
      toast.error(failureText(err), { id })
    } finally {
      setActing(false)
    }
  }

  return { garage, loadError, hookError, retry, now, notice, inFlight, acting, run, rename, act }
}
