// The player hears of a report of a problem that was lost: it could not be sent now, and the disk
// would not keep it to send later (full, or its folder not the player's).

import { toast } from 'sonner'
import { events } from '../ipc/commands'
import { useEvent } from '../ipc/hooks'

export const REPORT_UNQUEUED_FALLBACK = 'Không lưu được báo lỗi để gửi lại sau'

/** Shows the host's text as an error toast each time a report is lost. */
export function useUnqueuedReportNotice(): void {
  useEvent(events.reportUnqueued, (text) => {
    toast.error(typeof text === 'string' && text !== '' ? text : REPORT_UNQUEUED_FALLBACK)
  })
}
