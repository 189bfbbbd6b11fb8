// The player's manual report: a short note sent with the recent log.

import { useCallback, useState } from 'react'
import { toast } from 'sonner'
import { commands } from '../ipc/commands'
import { reportContext } from '../ipc/reporting'

export const REPORT_NOTE_MAX = 400

export interface ReportForm {
  note: string
  setNote: (note: string) => void
  sending: boolean
  send: () => Promise<boolean>
}

/** The state of a manual report: a short note sent with the recent log. */
export function useReportForm(): ReportForm {
  const [note, setNoteRaw] = useState('')
  const [sending, setSending] = useState(false)
  const setNote = useCallback((text: string) => setNoteRaw(text.slice(0, REPORT_NOTE_MAX)), [])
  const send = useCallback(async () => {
    setSending(true)
    try {
      await commands.sendLog(note.trim(), reportContext())
      setNoteRaw('')
      toast.success('Đã gửi báo lỗi cho admin')
      return true
    } catch (err) {
      toast.error(typeof err === 'string' ? err : 'Gửi báo lỗi thất bại')
      return false
    } finally {
      setSending(false)
    }
  }, [note])
  return { note, setNote, sending, send }
}
