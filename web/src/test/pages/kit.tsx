// A page of kit pieces for the layout, animation and frame-pump tests in Chromium.

import { useState } from 'react'
import { createRoot } from 'react-dom/client'
import '../../index.css'
import { isPumpAwake, setPumpFrozen, startFramePump } from '../../lib/framePump'
import { LiveDot } from '../../ui/bits'
import { Collapse } from '../../ui/collapse'
import { Segmented } from '../../ui/segmented'
import { Slider } from '../../ui/slider'
import KillChart from '../../launcher/home/KillChart'
import { killBuckets } from '../../launcher/home/killStats'

const options = [
  { value: 'a', label: 'Một' },
  { value: 'b', label: 'Hai' },
  { value: 'c', label: 'Ba' },
  { value: 'd', label: 'Bốn' },
]

interface Kit {
  kitReady: boolean
  setOpen(open: boolean): void
  setSegment(value: string): void
  setPumpFrozen(frozen: boolean): void
  startFramePump(): void
  isPumpAwake(): boolean
}
const kit = window as unknown as Kit

function Page() {
  const [open, setOpen] = useState(false)
  const [segment, setSegment] = useState('a')
  const [value, setValue] = useState(40)
  kit.setOpen = setOpen
  kit.setSegment = setSegment
  return (
    <div className="flex flex-col gap-4 p-4">
      <div id="collapse" className="w-80">
        <Collapse open={open}>
          <div id="collapse-body" style={{ height: 120 }}>
            <button>inside</button>
          </div>
        </Collapse>
      </div>
      <div id="after-collapse">after</div>
      <div id="segmented" className="w-96">
        <Segmented label="Kiểu" value={segment} options={options} onValueChange={setSegment} />
      </div>
      <div id="scroller" style={{ width: 200, height: 100, overflow: 'auto' }}>
        <div style={{ height: 400 }}>tall</div>
      </div>
      <div id="scroller-hidden" className="no-scrollbar" style={{ width: 200, height: 100, overflow: 'auto' }}>
        <div style={{ height: 400 }}>tall</div>
      </div>
      <div id="slider" className="w-80 pt-8">
        <Slider aria-label="Âm lượng" value={value} min={0} max={100} step={10} format={(v) => `${v}%`} onValueChange={(v) => setValue(v[0])} />
      </div>
      {/* The home page's kill chart at the width of its card in a 900 px window. */}
      <div id="kill-chart" style={{ width: 560 }}>
        <KillChart buckets={killBuckets([], '6', new Date(2026, 11, 24, 14, 40).getTime())} />
      </div>
      <div id="pump">
        <div id="spinner" className="spin" />
        <LiveDot id="live-dot" />
        <div id="still" data-still="">
          <div id="still-spinner" className="spin" />
        </div>
        {/* Ornaments of a HUD: endless animations of cycles of their own. */}
        <div id="ornaments">
          {[2.1, 2.5, 3.1, 3.6, 4.2, 4.4].map((cycle) => (
            <div key={cycle} className="spin" style={{ animationDuration: `${cycle}s` }} />
          ))}
        </div>
        <div id="fade-short" className="fade-short">short</div>
        <div id="fade-long" className="fade-long">long</div>
      </div>
    </div>
  )
}

kit.setPumpFrozen = setPumpFrozen
kit.startFramePump = startFramePump
kit.isPumpAwake = isPumpAwake
createRoot(document.getElementById('root')!).render(<Page />)
requestAnimationFrame(() => {
  kit.kitReady = true
})
