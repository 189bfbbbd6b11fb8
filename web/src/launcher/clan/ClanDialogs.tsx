// The clan's form dialogs: deposit to the fund, the description, handing the clan
// over, and disbanding it. Each keeps its own field, fresh every time it opens.

import { useState, type ReactNode } from 'react'
import { Button } from '../../ui/button'
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../ui/dialog'
import { Input, TextArea } from '../../ui/input'
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '../../ui/select'
import { clanNumber, type Clan } from './clanShared'
import { Isolate } from '../../ui/isolate'

/** A field's value, set back to `initial` each time the dialog opens. */
function useFieldOnOpen(open: boolean, initial: string): [string, (value: string) => void] {
  const [value, setValue] = useState(initial)
  const [wasOpen, setWasOpen] = useState(open)
  if (open !== wasOpen) {
    setWasOpen(open)
    if (open) setValue(initial)
  }
  return [value, setValue]
}

interface ClanDialogProps {
  open: boolean
  busy: boolean
  onClose: () => void
}

function FormDialog({
  open,
  title,
  description,
  onClose,
  submit,
  danger,
  disabled,
  onSubmit,
  children,
}: {
  open: boolean
  title: string
  description?: string
  onClose: () => void
  submit: string
  danger?: boolean
  disabled: boolean
  onSubmit: () => void
  children: ReactNode
}) {
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent {...(description ? {} : { 'aria-describedby': undefined })}>
        <form
          className="grid gap-4"
          onSubmit={(e) => {
            e.preventDefault()
            if (!disabled) onSubmit()
          }}
        >
          <DialogHeader>
            <DialogTitle>{title}</DialogTitle>
            {description && <DialogDescription>{description}</DialogDescription>}
          </DialogHeader>
          {children}
          <DialogFooter>
            <Button size="sm" onClick={onClose}>
              Huỷ
            </Button>
            <Button type="submit" size="sm" variant={danger ? 'destructive' : 'amber'} disabled={disabled}>
              {submit}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  )
}

export function DepositDialog({ open, busy, onClose, onDeposit }: ClanDialogProps & { onDeposit: (amount: number) => void }) {
  const [amount, setAmount] = useFieldOnOpen(open, '')
  const amountValue = Number(amount || '0')
  return (
    <FormDialog
      open={open}
      title="Nạp quỹ clan"
      description="Coin lấy từ ví của bạn và không rút lại được."
      onClose={onClose}
      submit={amountValue > 0 ? `Nạp ${clanNumber(amountValue)}` : 'Nạp'}
      disabled={!(amountValue > 0) || busy}
      onSubmit={() => onDeposit(amountValue)}
    >
      <Input
        autoFocus
        inputMode="numeric"
        aria-label="Số coin"
        placeholder="Số coin"
        value={amount}
        onChange={(e) => setAmount(e.target.value.replace(/\D/g, '').slice(0, 9))}
      />
    </FormDialog>
  )
}

export function DescriptionDialog({ open, busy, current, onClose, onSave }: ClanDialogProps & { current: string; onSave: (description: string) => void }) {
  const [description, setDescription] = useFieldOnOpen(open, current)
  return (
    <FormDialog open={open} title="Sửa mô tả" onClose={onClose} submit="Lưu" disabled={busy} onSubmit={() => onSave(description.trim())}>
      <TextArea
        autoFocus
        maxLength={200}
        aria-label="Mô tả"
        placeholder="Mô tả ngắn về clan"
        value={description}
        onChange={(e) => setDescription(e.target.value)}
      />
    </FormDialog>
  )
}

export function TransferDialog({
  open,
  busy,
  members,
  onClose,
  onTransfer,
}: ClanDialogProps & { members: readonly { steamId: string; name: string }[]; onTransfer: (steamId: string) => void }) {
  const [transferTo, setTransferTo] = useFieldOnOpen(open, '')
  return (
    <FormDialog
      open={open}
      title="Chuyển chủ clan"
      description="Bạn trở thành thành viên thường. Người nhận có toàn quyền với clan."
      onClose={onClose}
      submit="Chuyển chủ"
      danger
      disabled={!transferTo || busy}
      onSubmit={() => onTransfer(transferTo)}
    >
      <Select value={transferTo} onValueChange={setTransferTo}>
        <SelectTrigger aria-label="Chọn thành viên">
          <SelectValue placeholder="Chọn thành viên" />
        </SelectTrigger>
        <SelectContent>
          {members.map((m) => (
            <SelectItem key={m.steamId} value={m.steamId}>
              <Isolate>{m.name}</Isolate>
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </FormDialog>
  )
}

export function DisbandDialog({ open, busy, clan, onClose, onDisband }: ClanDialogProps & { clan: Clan; onDisband: () => void }) {
  const [disbandName, setDisbandName] = useFieldOnOpen(open, '')
  return (
    <FormDialog
      open={open}
      title="Giải tán clan"
      description={`Toàn bộ thành viên bị gỡ khỏi clan, quỹ ${clanNumber(clan.fund)} coin mất hẳn và không hoàn lại. Gõ đúng tên clan để xác nhận.`}
      onClose={onClose}
      submit="Giải tán"
      danger
      disabled={disbandName.trim() !== clan.name || busy}
      onSubmit={onDisband}
    >
      <Input autoFocus aria-label="Tên clan" placeholder={clan.name} value={disbandName} onChange={(e) => setDisbandName(e.target.value)} />
    </FormDialog>
  )
}
