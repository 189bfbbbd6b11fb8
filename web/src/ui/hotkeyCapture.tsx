import { useEffect, useRef, useState } from 'react'
import { comboText, comboWarning, mouseButtonName, pttKeyName } from '../lib/keys'
import { cn } from './cn'

export interface HotkeyCaptureProps {
  value: string
  onChange: (value: string) => void
  kind: 'combo' | 'ptt'
  className?: string
}

const MODIFIER_CODES = new Set([
  'ControlLeft',
  'ControlRight',
  'AltLeft',
  'AltRight',
  'ShiftLeft',
  'ShiftRight',
  'MetaLeft',
  'MetaRight',
  'OSLeft',
  'OSRight',
])

export const BLOCKED_TEXT_MS = 2500

/** A field that records the next key (or, for push-to-talk, mouse button) pressed. */
export function HotkeyCapture({ value, onChange, kind, className }: HotkeyCaptureProps) {
  const [listening, setListening] = useState(false)
  const [blocked, setBlocked] = useState<string | null>(null)
  const latest = useRef({ onChange, kind })
  useEffect(() => {
    latest.current = { onChange, kind }
  })

  useEffect(() => {
    if (blocked === null) return
    const timer = setTimeout(() => setBlocked(null), BLOCKED_TEXT_MS)
    return () => clearTimeout(timer)
  }, [blocked])

  useEffect(() => {
    if (!listening) return
    const swallow = (e: Event) => {
      e.preventDefault()
      e.stopImmediatePropagation()
    }
    const onKey = (e: KeyboardEvent) => {
      swallow(e)
      if (e.code === 'Escape') {
        setListening(false)
        return
      }
      const { kind, onChange } = latest.current
      if (kind === 'combo' && MODIFIER_CODES.has(e.code)) return
      const name = kind === 'ptt' ? pttKeyName(e) : comboText(e)
      if (kind === 'combo' && name !== null) {
        const warning = comboWarning(name)
        if (warning?.block) {
          setListening(false)
          setBlocked(warning.text)
          return
        }
      }
      setListening(false)
      if (name !== null) onChange(name)
    }
    const onMouseDown = (e: MouseEvent) => {
      if (latest.current.kind !== 'ptt') return
      const name = mouseButtonName(e.button)
      if (name === null) return
      swallow(e)
      setListening(false)
      latest.current.onChange(name)
    }
    // Releases and auxiliary clicks of the other buttons would paste or navigate.
    const onOtherButton = (e: MouseEvent) => {
      if (latest.current.kind === 'ptt' && e.button !== 0) swallow(e)
    }
    window.addEventListener('keydown', onKey, true)
    window.addEventListener('mousedown', onMouseDown, true)
    window.addEventListener('mouseup', onOtherButton, true)
    window.addEventListener('auxclick', onOtherButton, true)
    return () => {
      window.removeEventListener('keydown', onKey, true)
      window.removeEventListener('mousedown', onMouseDown, true)
      window.removeEventListener('mouseup', onOtherButton, true)
      window.removeEventListener('auxclick', onOtherButton, true)
    }
  }, [listening])

  const warning = blocked === null && kind === 'combo' && value ? comboWarning(value) : null

  return (
    <div className={cn('flex flex-col items-end gap-1', className)}>
      <button
        type="button"
        onClick={() => setListening(true)}
        onBlur={() => setListening(false)}
        className={cn(
          'h-10 w-44 truncate rounded-[14px] border-2 bg-panel-2 px-3 text-sm font-semibold transition-colors',
          listening ? 'border-amber text-amber' : 'border-transparent text-bone hover:border-line',
        )}
      >
        {listening ? 'Nhấn phím…' : value}
      </button>
      {blocked !== null ? (
        <p role="alert" className="max-w-56 text-right text-[11px] text-danger-hi">
          {blocked}
        </p>
      ) : warning ? (
        <p className="max-w-56 text-right text-[11px] text-amber">{warning.text}</p>
      ) : null}
    </div>
  )
}
