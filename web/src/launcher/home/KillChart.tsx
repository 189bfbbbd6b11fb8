// The home page's kill chart, in a module of its own so that the chart library loads only when
// the chart is first shown.

import { memo } from 'react'
import { Area, AreaChart, CartesianGrid, XAxis } from 'recharts'
import { ChartContainer, ChartTooltip, ChartTooltipContent, type ChartConfig } from '../../ui/chart'
import type { killBuckets } from './killStats'

const chartConfig: ChartConfig = { kills: { label: 'Kill', color: 'var(--color-amber)' } }

// Drawn again only when its buckets change: a chart is the page's most costly part to render.
const KillChart = memo(function KillChart({ buckets }: { buckets: ReturnType<typeof killBuckets> }) {
  return (
    <ChartContainer config={chartConfig} className="aspect-auto h-[240px] w-full" data-kill-chart="">
      <AreaChart data={buckets} margin={{ top: 8, left: 0, right: 0 }}>
        <defs>
          <linearGradient id="fillKills" x1="0" y1="0" x2="0" y2="1">
            <stop offset="5%" stopColor="var(--color-kills)" stopOpacity={0.7} />
            <stop offset="95%" stopColor="var(--color-kills)" stopOpacity={0.05} />
          </linearGradient>
        </defs>
        <CartesianGrid vertical={false} />
        {/* Room at both ends inside the axis (the chart itself keeps no margin): the first and the
            current bucket's points and their labels stand whole, not halved by the edge. */}
        <XAxis dataKey="label" tickLine={false} axisLine={false} tickMargin={8} minTickGap={32} padding={{ left: 20, right: 20 }} />
        <ChartTooltip
          cursor={false}
          content={({ active, payload }) => (
            <ChartTooltipContent
              active={active}
              payload={payload as never}
              indicator="dot"
              label={(payload?.[0]?.payload as { tip?: string } | undefined)?.tip}
            />
          )}
        />
        <Area dataKey="kills" name="Kill" type="monotone" stroke="var(--color-kills)" strokeWidth={2} fill="url(#fillKills)" />
      </AreaChart>
    </ChartContainer>
  )
})

export default KillChart
