import { Icon } from '../lib/icons'
import { REPORT_NOTE_MAX, useReportForm } from './reportForm'
import { Button } from '../ui/button'
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../ui/dialog'
import { TextArea } from '../ui/input'

/** The player's manual report: a short note sent to the admins with the recent log. */
export function ReportDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { note, setNote, sending, send } = useReportForm()
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent className="max-w-[min(28rem,calc(100%-2rem))]">
        <DialogHeader>
          <DialogTitle>Báo lỗi cho admin</DialogTitle>
          <DialogDescription>
            Ghi ngắn bạn đang làm gì lúc gặp lỗi. Launcher gửi kèm log gần nhất, không gửi mật khẩu, token, IP.
          </DialogDescription>
        </DialogHeader>
        <TextArea
          autoFocus
          maxLength={REPORT_NOTE_MAX}
          value={note}
          onChange={(e) => setNote(e.target.value)}
          placeholder="Ví dụ: mở F8 thì overlay đứng"
        />
        <DialogFooter>
          <Button size="sm" onClick={onClose}>
            Huỷ
          </Button>
          <Button
            size="sm"
            variant="amber"
            disabled={sending}
            aria-busy={sending}
            onClick={async () => {
              if (await send()) onClose()
            }}
          >
            <Icon name="send" size={15} />
            Gửi báo lỗi
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  )
}
