import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useState } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'
import { ReportDialog } from './ReportDialog'

vi.mock('sonner', () => ({ toast: { error: vi.fn(), success: vi.fn() } }))

let host: ContractHost
beforeEach(() => {
  host = installContractHost()
})
afterEach(() => {
  cleanup()
  removeFakeHost()
})

function Harness() {
  const [open, setOpen] = useState(true)
  return (
    <>
      <button onClick={() => setOpen(true)}>open</button>
      <ReportDialog open={open} onClose={() => setOpen(false)} />
    </>
  )
}

describe('ReportDialog', () => {
  it('keeps the note across closing and reopening, then sends it and closes', async () => {
    const user = userEvent.setup()
    render(<Harness />)
    const note = screen.getByPlaceholderText('Ví dụ: mở F8 thì overlay đứng')
    expect(document.activeElement).toBe(note)
    fireEvent.change(note, { target: { value: ' overlay đứng ' } })
    await user.keyboard('{Escape}')
    expect(screen.queryByRole('dialog')).toBeNull()
    await user.click(screen.getByText('open'))
    expect((screen.getByRole('textbox') as HTMLTextAreaElement).value).toBe(' overlay đứng ')
    await user.click(screen.getByRole('button', { name: 'Gửi báo lỗi' }))
    await act(async () => {})
    expect(host.state.logs.map((l) => l.note)).toEqual(['overlay đứng'])
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('stays open with the note when the send fails', async () => {
    host.state.sendLogError = 'Máy chủ từ chối báo cáo'
    const user = userEvent.setup()
    render(<Harness />)
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'x' } })
    await user.click(screen.getByRole('button', { name: 'Gửi báo lỗi' }))
    await act(async () => {})
    expect(screen.getByRole('dialog')).toBeTruthy()
    expect((screen.getByRole('textbox') as HTMLTextAreaElement).value).toBe('x')
  })

  it('refuses more than 400 characters', () => {
    render(<Harness />)
    expect(screen.getByRole('textbox').getAttribute('maxlength')).toBe('400')
  })
})
