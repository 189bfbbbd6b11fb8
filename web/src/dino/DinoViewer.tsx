// One species in 3D, slowly turning, orbited and zoomed with the mouse. Its own chunk: pages
// load it lazily and show their own placeholder meanwhile.

import { useEffect, useMemo, useRef, useState } from 'react'
import { WebGLRenderer } from 'three'
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js'
import { useLayers } from '../ipc/layers'
import { cn } from '../ui/cn'
import { findSpecies, loadDinoCatalog, type DinoEntry } from './assets'
import { buildDino, createStage, enqueue, toPalette, type BuiltDino, type Stage } from './engine'
import { paletteOf, type SkinPalette } from './palettes'
import { EASE_OUT_MS, MAX_STEP_S, nextDraw } from './viewerPace'

export interface DinoViewerProps {
  species: string
  skin?: SkinPalette | null
  pattern?: number
  className?: string
}

type Status = 'loading' | 'ready' | 'missing' | 'error'

interface Viewer {
  renderer: WebGLRenderer
  stage: Stage
  controls: OrbitControls
  shown: BuiltDino | null
  /**
   * Dinos taken off the stage for a newer build, freed once that one is shown: until then their
   * materials hold the compiled shaders the new one uses. Freed first, each change compiled the
   * skin's shaders anew, which on software GL held the page for seconds.
   */
  retired: BuiltDino[]
  /** Draws the view again at the next display frame. */
  redraw(): void
}

export const VIEWER_TEXTS = {
  loading: 'Đang tải model 3D',
  missing: 'Chưa có model 3D cho loài này',
  error: 'Không tải được model 3D',
}

const reducedMotion = () =>
  typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches

export default function DinoViewer({ species, skin, pattern = 0, className }: DinoViewerProps) {
  const host = useRef<HTMLDivElement>(null)
  const [viewer, setViewer] = useState<Viewer | null>(null)
  const [entry, setEntry] = useState<{ key: string; entry: DinoEntry } | null>(null)
  const [status, setStatus] = useState<{ key: string; status: Status } | null>(null)
  // No WebGL, or its context was lost: the viewer is done until it is opened again.
  const [broken, setBroken] = useState(false)
  const palette = skin ?? paletteOf(species)
  const paletteText = JSON.stringify(palette)
  const loadKey = `${species}|${pattern}|${paletteText}`
  const shownStatus: Status = status?.key === loadKey ? status.status : 'loading'
  // The 3D view draws through the GPU: the window is composited while it stands.
  useLayers(!broken)

  // Mounting: the renderer, the stage, the controls, the fit and the frame loop, through the
  // queue so that the page paints first.
  useEffect(() => {
    const container = host.current
    if (!container) return
    let gone = false
    let teardown: (() => void) | null = null
    enqueue(async () => {
      if (gone) return
      const renderer = new WebGLRenderer({ antialias: true, alpha: true })
      renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2))
      const canvas = renderer.domElement
      canvas.style.display = 'block'
      canvas.style.width = '100%'
      canvas.style.height = '100%'
      container.append(canvas)
      const stage = createStage(renderer)
      const controls = new OrbitControls(stage.camera, canvas)
      controls.enablePan = false
      controls.enableDamping = true
      controls.minPolarAngle = 0.12
      controls.maxPolarAngle = Math.PI - 0.12
      controls.autoRotateSpeed = 1.4
      controls.autoRotate = !reducedMotion()

      let fitted = () => {}
      const fit = () => {
        const { clientWidth: width, clientHeight: height } = container
        if (width === 0 || height === 0) return
        renderer.setSize(width, height, false)
        const distance = stage.frame(width / height)
        controls.minDistance = 0.4 * distance
        controls.maxDistance = 2 * distance
        controls.update(0)
        fitted()
      }
      fit()
      const resize = new ResizeObserver(fit)
      resize.observe(container)

      // The frame loop, paced (viewerPace): every display frame while the player handles the
      // view, on the page's beat while it only turns, and not at all while nothing moves or the
      // page is hidden.
      let last = performance.now()
      let frame = 0
      let timer: ReturnType<typeof setTimeout> | undefined
      let handledUntil = 0
      let stopped = false
      const moving = () => controls.autoRotate || !!state.shown?.mixer
      const draw = () => {
        frame = 0
        timer = undefined
        const now = performance.now()
        const dt = Math.min((now - last) / 1000, MAX_STEP_S)
        last = now
        state.shown?.mixer?.update(dt)
        controls.update(dt)
        renderer.render(stage.scene, stage.camera)
        schedule()
      }
      const schedule = () => {
        if (stopped || frame || timer !== undefined || document.hidden) return
        const next = nextDraw(performance.now(), handledUntil, moving())
        if (next === 'frame') frame = requestAnimationFrame(draw)
        else if (next !== null) timer = setTimeout(draw, next)
      }
      // Something changed: drawn at the next display frame.
      const redraw = () => {
        if (stopped || frame) return
        clearTimeout(timer)
        timer = undefined
        if (!document.hidden) frame = requestAnimationFrame(draw)
      }
      const stopLoop = () => {
        stopped = true
        cancelAnimationFrame(frame)
        clearTimeout(timer)
      }
      controls.addEventListener('start', () => {
        handledUntil = Infinity
        redraw()
      })
      controls.addEventListener('end', () => {
        handledUntil = performance.now() + EASE_OUT_MS
      })
      // Back in sight, the turn goes on from where it stood.
      const seen = () => {
        last = performance.now()
        schedule()
      }
      document.addEventListener('visibilitychange', seen)

      const state: Viewer = { renderer, stage, controls, shown: null, retired: [], redraw }
      fitted = redraw
      redraw()
      // A lost context is not restored; opening the page again builds a new viewer.
      const lost = () => {
        stopLoop()
        setBroken(true)
        setViewer(null)
      }
      canvas.addEventListener('webglcontextlost', lost)

      teardown = () => {
        stopLoop()
        document.removeEventListener('visibilitychange', seen)
        resize.disconnect()
        canvas.removeEventListener('webglcontextlost', lost)
        controls.dispose()
        state.shown?.dispose()
        state.shown = null
        for (const old of state.retired.splice(0)) old.dispose()
        renderer.dispose()
        renderer.forceContextLoss()
        canvas.remove()
      }
      setViewer(state)
    }).catch(() => {
      if (!gone) setBroken(true)
    })
    return () => {
      gone = true
      teardown?.()
    }
  }, [])

  // The catalogue entry of the species.
  useEffect(() => {
    let current = true
    loadDinoCatalog().then(
      (catalog) => {
        if (!current) return
        const found = findSpecies(catalog, species)
        if (found) setEntry({ key: species, entry: found })
        else {
          setEntry(null)
          setStatus({ key: loadKey, status: 'missing' })
        }
      },
      () => {
        if (current) setStatus({ key: loadKey, status: 'error' })
      },
    )
    return () => {
      current = false
    }
  }, [loadKey, species])

  const dino = entry?.key === species ? entry.entry : null
  const enginePalette = useMemo(() => toPalette(JSON.parse(paletteText) as SkinPalette), [paletteText])

  // Building: every change of entry, palette or pattern builds anew.
  useEffect(() => {
    if (!viewer || !dino) return
    let current = true
    let built: BuiltDino | null = null
    // The skin's textures are filtered without anisotropy: on Mesa's software rasteriser a frame
    // of the skin filtered so now and then took minutes, its thread spinning in the shader while
    // the page waited in the GL call (the overlay froze and took every click after). The engine
    // hides which GL it runs on, so the view cannot ask for it only where the GL is a card's.
    buildDino({ dino, pattern, palette: enginePalette, maxTex: 1024, detail: true }).then(
      async (made) => {
        built = made
        if (current) await viewer.renderer.compileAsync(made.root, viewer.stage.camera, viewer.stage.scene).catch(() => {})
        if (!current) {
          made.dispose()
          return
        }
        viewer.stage.scene.add(made.root)
        viewer.shown = made
        for (const old of viewer.retired.splice(0)) old.dispose()
        viewer.redraw()
        setStatus({ key: loadKey, status: 'ready' })
      },
      () => {
        if (current) setStatus({ key: loadKey, status: 'error' })
      },
    )
    return () => {
      current = false
      if (built && viewer.shown === built) {
        viewer.shown = null
        built.root.removeFromParent()
        viewer.retired.push(built)
        viewer.redraw()
      }
    }
  }, [viewer, dino, pattern, enginePalette, loadKey])

  const shown: Status = broken ? 'error' : shownStatus
  return (
    <div
      data-slot="dino-viewer"
      data-status={shown}
      className={cn('relative isolate overflow-hidden rounded-lg', className)}
      style={{
        background: 'radial-gradient(ellipse 75% 65% at 50% 40%, #2b5648 0%, #1a3329 48%, #0f1d18 100%)',
      }}
    >
      <div
        aria-hidden="true"
        className="pointer-events-none absolute rounded-[50%] bg-black/35 blur-2xl"
        style={{ left: '14%', right: '14%', bottom: '9%', height: '12%' }}
      />
      <div ref={host} data-slot="dino-canvas" className="absolute inset-0 cursor-grab active:cursor-grabbing" />
      {shown !== 'ready' && (
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center text-sm text-mute">
          {shown === 'loading' ? <span role="status" aria-label={VIEWER_TEXTS.loading}>
              <span className="block size-7 animate-spin rounded-full border-2 border-white/15 border-t-amber" />
            </span> : <span>{VIEWER_TEXTS[shown]}</span>}
        </div>
      )}
    </div>
  )
}
