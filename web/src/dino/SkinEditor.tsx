// Recolouring the dino being played: a pattern and seven zone colours with a live 3D preview,
// drafts kept on the web service, colour sets shared as JSON text, and applying the colours in
// the game.

import { Suspense, useCallback, useEffect, useMemo, useReducer, useState } from 'react'
import { checkHttp, HttpStatusError } from '../ipc/webApi'
import { useData } from '../ipc/hooks'
import { Icon } from '../lib/icons'
import { EmptyState, LoadError } from '../ui/bits'
import { Button } from '../ui/button'
import { cn } from '../ui/cn'
import { ColorPicker } from '../ui/colorPicker'
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../ui/dialog'
import { Input, TextArea } from '../ui/input'
import { SelectField } from '../ui/select'
import { Skeleton } from '../ui/skeleton'
import { Tooltip } from '../ui/tooltip'
import { toast } from '../notices/toaster'
import { findSpecies, loadDinoCatalog, type DinoCatalog } from './assets'
import { DinoViewer } from './DinoStatus'
import { CONNECTION_FAILED, failureText, garageRequests, type Garage } from './garage'
import { defaultPalette, speciesPalettes, type PaletteKey, type SkinPalette } from './palettes'
import {
  effectivePattern,
  exportSkinJson,
  keepLocked,
  parseSkinJson,
  PATTERN_LETTERS,
  patternCount,
  randomPalette,
  SKIN_NAME_MAX,
  skinErrorText,
  skinName,
  skinRequests,
  ZONES,
  type SavedSkin,
} from './skins'
import { editingReducer, freshEditing, type EditingAction, type PlayedDino } from './skinEditing'
import { SkinSwatches } from './Swatches'
import { SkinToolbar } from './SkinToolbar'
import { Isolate } from '../ui/isolate'

export interface SkinEditorProps {
  /** The panel is showing: the loads and the 3D viewer run only then. */
  active: boolean
  wide?: boolean
}

const PREVIEW_DELAY_MS = 300

/** The dino in play as the editor knows it: its species as the palette table spells it. */
export function dinoInPlay(garage: Garage | null | undefined): PlayedDino | null {
  const current = garage?.current
  if (!current?.online || !current.dino) return null
  const wanted = (current.dino.class ?? '').toLowerCase()
  const species = Object.keys(speciesPalettes).find((k) => k.toLowerCase() === wanted)
  if (!species) return null
  return { species, sex: current.dino.sex === 'F' ? 'F' : 'M' }
}

/** Replies other than 200 are failures; 429 and 5xx are retried by the loader. */
function okBody<T>(reply: { status: number; body: T | null }): T | null {
  checkHttp(reply)
  if (reply.status !== 200) throw new HttpStatusError(reply.status)
  return reply.body
}

function useDelayed<T>(value: T, ms: number): T {
  const [shown, setShown] = useState(value)
  useEffect(() => {
    const timer = setTimeout(() => setShown(value), ms)
    return () => clearTimeout(timer)
  }, [value, ms])
  return shown
}

export function SkinEditor({ active, wide = false }: SkinEditorProps) {
  const loadGarage = useCallback(async () => okBody(await garageRequests.fetch()), [])
  const loadSkins = useCallback(async () => okBody(await skinRequests.list())?.skins ?? [], [])
  const garage = useData(loadGarage, active)
  const saved = useData(loadSkins, active)
  const [skins, setSkins] = useState<SavedSkin[] | null>(null)
  const [editing, dispatch] = useReducer(editingReducer, null, freshEditing)
  const [locked, setLocked] = useState<ReadonlySet<PaletteKey>>(() => new Set())
  const [inFlight, setInFlight] = useState<'save' | 'apply' | null>(null)
  const [paste, setPaste] = useState<{ text: string; error: string | null } | null>(null)
  const [catalog, setCatalog] = useState<DinoCatalog | null>(null)

  const known = garage.data !== null
  const dino = useMemo(() => dinoInPlay(garage.data), [garage.data])

  useEffect(() => {
    if (saved.data) setSkins(saved.data)
  }, [saved.data])

  // Another species in play starts over from its defaults; the same one keeps the editing.
  useEffect(() => {
    if (dino && dino.species !== editing.species) dispatch({ type: 'fresh', dino })
  }, [dino, editing.species])

  useEffect(() => {
    if (!active) return
    let current = true
    // A failure leaves every species its five patterns; the viewer shows its own error.
    loadDinoCatalog().then(
      (c) => current && setCatalog(c),
      () => {},
    )
    return () => {
      current = false
    }
  }, [active])

  const species = editing.species ?? ''
  const count = patternCount(catalog ? findSpecies(catalog, species)?.patterns : undefined)
  const pattern = effectivePattern(editing.pattern, count)
  const preview = useDelayed(editing.colours, PREVIEW_DELAY_MS)
  const defaults = speciesPalettes[species] ?? defaultPalette
  const edit = (change: Extract<EditingAction, { type: 'change' }>['change']) => dispatch({ type: 'change', change })
  const setColours = (colours: SkinPalette) => edit({ colours })

  const save = async () => {
    if (!dino) return
    setInFlight('save')
    const body = { colors: editing.colours, sex: editing.sex, pattern, name: skinName(editing.name) }
    try {
      const reply = editing.openId ? await skinRequests.update(editing.openId, body) : await skinRequests.create(species, body)
      const skin = reply.body?.skin
      if (reply.status >= 400 || !skin) {
        toast.error(skinErrorText(reply.status, reply.body?.error))
        return
      }
      dispatch({ type: 'saved', id: skin.id })
      setSkins((list) => [skin, ...(list ?? []).filter((s) => s.id !== skin.id)])
      toast.success('Đã lưu nháp')
    } catch (err) {
      toast.error(failureText(err, 'Lưu nháp thất bại'))
    } finally {
      setInFlight(null)
    }
  }

  const apply = async () => {
    setInFlight('apply')
    const id = toast.loading('Đang áp dụng skin…')
    try {
      const { status, body } = await skinRequests.apply(editing.colours, pattern)
      if (status === 202) toast.message(body?.error || 'Máy chủ đang xử lý…', { id })
      else if (status >= 400 || body?.ok === false) toast.error(skinErrorText(status, body?.error), { id })
      else toast.success('Đã áp dụng skin cho khủng long đang chơi', { id })
    } catch (err) {
      toast.error(failureText(err, CONNECTION_FAILED), { id })
    } finally {
      setInFlight(null)
    }
  }

  const open = (skin: SavedSkin) => dispatch({ type: 'open', skin })

  const remove = async (skin: SavedSkin) => {
    try {
      const reply = await skinRequests.remove(skin.id)
      if (!reply || reply.status >= 400) throw new Error('refused')
      setSkins((list) => (list ?? []).filter((s) => s.id !== skin.id))
      dispatch({ type: 'removed', id: skin.id })
    } catch {
      toast.error('Không xoá được nháp')
    }
  }

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(exportSkinJson(species, editing.sex, pattern, editing.colours))
      toast.success('Đã copy JSON bộ màu')
    } catch {
      toast.error('Không copy được, hãy thử lại')
    }
  }

  const load = () => {
    if (!paste) return
    const parsed = parseSkinJson(paste.text)
    if (typeof parsed === 'string') {
      setPaste({ ...paste, error: parsed })
      return
    }
    dispatch({ type: 'load', colours: parsed.colors, sex: parsed.sex, pattern: parsed.pattern })
    setPaste(null)
    toast.success(`Đã nạp bộ màu vào ${species}`)
  }

  if (!known) {
    if (garage.error) {
      return (
        <LoadError
          error={garage.error}
          onRetry={() => {
            garage.retry()
            saved.retry()
          }}
        />
      )
    }
    return (
      <div aria-busy="true" className="flex flex-col gap-3">
        <Skeleton className="h-52 w-full" />
        <Skeleton className="h-10 w-full" />
        <Skeleton className="h-10 w-full" />
      </div>
    )
  }
  if (!dino) {
    return <EmptyState icon="paw" title="Chưa có khủng long đang chơi" hint="Vào game và chọn khủng long rồi mở lại Chỉnh skin." />
  }

  const viewerHeight = wide ? 'h-80' : 'h-52'
  const viewer = (
    <div className="relative">
      {active ? (
        <Suspense fallback={<div className={cn('w-full rounded-lg bg-[#0f1d18]', viewerHeight)} />}>
          <DinoViewer species={species} skin={preview} pattern={pattern} className={cn('w-full', viewerHeight)} />
        </Suspense>
      ) : (
        <div className={cn('w-full rounded-lg bg-[#0f1d18]', viewerHeight)} />
      )}
      <span className="pill absolute top-2 left-2 border-0 bg-black/45 text-bone">{`${species} · ${dino.sex === 'F' ? 'Cái' : 'Đực'}`}</span>
    </div>
  )

  const list = (
    <section aria-label="Nháp đã lưu" className="flex flex-col gap-2">
      <div className="flex items-center gap-2">
        <h3 className="m-0 flex-1 text-sm font-semibold">Nháp đã lưu</h3>
        <Button size="sm" variant="outline" onClick={() => dispatch({ type: 'fresh', dino })}>
          Nháp mới
        </Button>
      </div>
      {saved.error && skins === null ? (
        <LoadError error={saved.error} onRetry={saved.retry} />
      ) : skins === null ? (
        <>
          <Skeleton className="h-12" />
          <Skeleton className="h-12" />
        </>
      ) : skins.length === 0 ? (
        <p className="m-0 text-sm text-faint">Chưa có nháp nào.</p>
      ) : (
        <ul className="m-0 flex list-none flex-col gap-1.5 p-0">
          {skins.map((skin) => (
            <li
              key={skin.id}
              aria-label={skin.name}
              aria-current={skin.id === editing.openId || undefined}
              className={cn('flex items-center gap-2 rounded-lg border px-2 py-1.5', skin.id === editing.openId ? 'border-amber/60 bg-amber/10' : 'border-line')}
            >
              <SkinSwatches skin={skin.colors} />
              <div className="flex min-w-0 flex-1 flex-col">
                <span className="truncate text-sm font-semibold"><Isolate>{skin.name}</Isolate></span>
                <span className="text-xs text-mute">
                  {`${skin.species} · Hoa văn ${PATTERN_LETTERS[skin.pattern] ?? '?'} · ${skin.sex === 'F' ? 'Cái' : 'Đực'}`}
                </span>
              </div>
              <Button size="sm" variant="outline" onClick={() => open(skin)}>
                Mở
              </Button>
              <Tooltip label="Xoá nháp">
                <Button size="icon" variant="ghost" className="size-8" aria-label={`Xoá nháp ${skin.name}`} onClick={() => void remove(skin)}>
                  <Icon name="trash" size={14} />
                </Button>
              </Tooltip>
            </li>
          ))}
        </ul>
      )}
    </section>
  )

  const saveBlock = (
    <div className="flex flex-col gap-2">
      <Input
        aria-label="Tên nháp"
        placeholder="Tên nháp, ví dụ: Nâu rừng"
        maxLength={SKIN_NAME_MAX}
        value={editing.name}
        onChange={(e) => edit({ name: e.target.value })}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && inFlight === null) void save()
        }}
      />
      <div className="flex gap-2">
        <Button size="sm" variant="outline" className="flex-1" disabled={inFlight !== null} onClick={() => void save()}>
          {editing.openId ? 'Lưu nháp' : 'Lưu nháp mới'}
        </Button>
        <Button size="sm" variant="amber" className="flex-1" disabled={inFlight !== null} onClick={() => void apply()}>
          Áp dụng
        </Button>
      </div>
      <p className="m-0 text-xs text-mute">Áp dụng đổi màu khủng long đang chơi ngay trong game.</p>
    </div>
  )

  const editor = (
    <div className="flex min-w-0 flex-col gap-3">
      {wide && saveBlock}
      <div className="flex items-center gap-3">
        <span className="text-sm font-semibold">Hoa văn</span>
        <SelectField
          label="Hoa văn"
          value={String(pattern)}
          options={PATTERN_LETTERS.slice(0, count).map((letter, i) => ({ value: String(i), label: letter }))}
          onChange={(v) => edit({ pattern: Number(v) })}
        />
      </div>
      <SkinToolbar
        onRandom={() => setColours(keepLocked(editing.colours, randomPalette(), locked))}
        onCopy={() => void copy()}
        onPaste={() => setPaste({ text: '', error: null })}
        onDefaults={() => setColours(keepLocked(editing.colours, defaults, locked))}
      />
      <ul className="m-0 flex list-none flex-col gap-2 p-0">
        {ZONES.map((zone) => {
          const isLocked = locked.has(zone.key)
          return (
            <li key={zone.key} className="grid grid-cols-[7rem_1fr_auto_auto] items-center gap-2">
              <span className="flex flex-col leading-tight">
                <span className="text-sm">{zone.label}</span>
                <span className="text-[11px] text-faint">{zone.game}</span>
              </span>
              <ColorPicker
                id={`zone-${zone.key}`}
                label={zone.label}
                value={editing.colours[zone.key]}
                onChange={(colour) => setColours({ ...editing.colours, [zone.key]: colour })}
              />
              <Tooltip label={isLocked ? 'Đang khoá: ngẫu nhiên và mặc định không đổi vùng này' : 'Khoá vùng này'}>
                <Button
                  size="icon"
                  variant="ghost"
                  className={cn('size-8', isLocked && 'text-amber')}
                  aria-label={`Khoá ${zone.label}`}
                  aria-pressed={isLocked}
                  onClick={() =>
                    setLocked((s) => {
                      const next = new Set(s)
                      if (isLocked) next.delete(zone.key)
                      else next.add(zone.key)
                      return next
                    })
                  }
                >
                  <Icon name={isLocked ? 'lock' : 'unlock'} size={14} />
                </Button>
              </Tooltip>
              <Tooltip label="Về màu mặc định của vùng này">
                <Button
                  size="icon"
                  variant="ghost"
                  className="size-8"
                  aria-label={`Đặt lại ${zone.label}`}
                  onClick={() => setColours({ ...editing.colours, [zone.key]: defaults[zone.key] })}
                >
                  <Icon name="reset" size={14} />
                </Button>
              </Tooltip>
            </li>
          )
        })}
      </ul>
      {!wide && saveBlock}
    </div>
  )

  return (
    <>
      {wide ? (
        <div className="grid grid-cols-2 gap-4">
          <div className="flex min-w-0 flex-col gap-4">
            {viewer}
            {list}
          </div>
          {editor}
        </div>
      ) : (
        <div className="flex flex-col gap-4">
          {viewer}
          {editor}
          {list}
        </div>
      )}
      <Dialog open={paste !== null} onOpenChange={(next) => !next && setPaste(null)}>
        <DialogContent className="max-w-[min(30rem,calc(100%-2rem))]">
          <DialogHeader>
            <DialogTitle>Dán JSON bộ màu</DialogTitle>
            <DialogDescription>
              {`Dán đoạn JSON người khác chia sẻ. Màu, giới tính, hoa văn được nạp vào ${species} đang chơi; loài trong JSON bỏ qua.`}
            </DialogDescription>
          </DialogHeader>
          <TextArea
            autoFocus
            rows={9}
            spellCheck={false}
            aria-label="JSON bộ màu"
            aria-invalid={paste?.error ? true : undefined}
            className="font-mono text-xs"
            placeholder={'{ "species": "Triceratops", "palette": { "body": "#B71C1C", … } }'}
            value={paste?.text ?? ''}
            onChange={(e) => setPaste({ text: e.target.value, error: null })}
          />
          {paste?.error && (
            <p role="alert" className="m-0 text-sm text-danger-hi">
              {paste.error}
            </p>
          )}
          <DialogFooter>
            <Button size="sm" onClick={() => setPaste(null)}>
              Huỷ
            </Button>
            <Button size="sm" variant="amber" disabled={!paste?.text.trim()} onClick={load}>
              Nạp bộ màu
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </>
  )
}
