// The chart container: the chart library's responsive container with the
// kit's colours. Each config entry with a colour becomes "--color-<key>" on
// the chart, so series can use fill="var(--color-kills)".

import { createContext, useContext, useId, type ComponentProps, type CSSProperties, type ReactElement, type ReactNode } from 'react'
import { ResponsiveContainer, Tooltip } from 'recharts'
import { cn } from './cn'

export type ChartConfig = Record<string, { label?: ReactNode; color?: string }>

const ChartConfigContext = createContext<ChartConfig>({})

export function ChartContainer({
  config,
  initialDimension = { width: 320, height: 200 },
  className,
  children,
  style,
  ...props
}: Omit<ComponentProps<'div'>, 'children'> & {
  config: ChartConfig
  initialDimension?: { width: number; height: number }
  children: ReactElement
}) {
  const id = useId()
  const vars: Record<string, string> = {}
  for (const [key, entry] of Object.entries(config)) {
    if (entry.color) vars[`--color-${key}`] = entry.color
  }
  return (
    <ChartConfigContext value={config}>
      <div
        data-chart={id}
        className={cn(
          'flex aspect-video justify-center text-xs',
          '[&_.recharts-cartesian-axis-tick_text]:fill-mute [&_.recharts-cartesian-grid_line]:stroke-line',
          '[&_.recharts-curve.recharts-tooltip-cursor]:stroke-line [&_.recharts-rectangle.recharts-tooltip-cursor]:fill-panel-2',
          '[&_.recharts-surface]:outline-none [&_.recharts-layer]:outline-none',
          className,
        )}
        style={{ ...vars, ...style } as CSSProperties}
        {...props}
      >
        <ResponsiveContainer initialDimension={initialDimension}>{children}</ResponsiveContainer>
      </div>
    </ChartConfigContext>
  )
}

export const ChartTooltip = Tooltip

interface TooltipEntry {
  dataKey?: string | number
  name?: string | number
  value?: unknown
  color?: string
}

export function ChartTooltipContent({
  active,
  payload,
  label,
  indicator = 'dot',
  formatter,
}: {
  active?: boolean
  payload?: readonly TooltipEntry[]
  label?: ReactNode
  indicator?: 'dot' | 'line' | 'dashed'
  formatter?: (value: unknown, key: string) => ReactNode
}) {
  const config = useContext(ChartConfigContext)
  if (!active || !payload?.length) return null
  return (
    <div className="grid min-w-32 gap-1.5 rounded-[10px] border border-line-2 bg-panel-2 px-2.5 py-1.5 text-xs shadow-[0_8px_24px_rgba(0,0,0,0.45)]">
      {label !== undefined && <div className="font-semibold text-bone">{label}</div>}
      {payload.map((entry) => {
        const key = String(entry.dataKey ?? entry.name ?? '')
        const color = entry.color ?? `var(--color-${key})`
        return (
          <div key={key} className="flex items-center gap-2">
            <span
              aria-hidden="true"
              className={cn(
                'shrink-0',
                indicator === 'dot' && 'size-2 rounded-[2px]',
                indicator === 'line' && 'h-3 w-1 rounded-[2px]',
                indicator === 'dashed' && 'h-3 w-0 border-l-[1.5px] border-dashed',
              )}
              style={indicator === 'dashed' ? { borderColor: color } : { background: color }}
            />
            <span className="text-mute">{config[key]?.label ?? entry.name}</span>
            <span className="tnum ml-auto font-semibold text-bone">
              {formatter ? formatter(entry.value, key) : String(entry.value ?? '')}
            </span>
          </div>
        )
      })}
    </div>
  )
}
