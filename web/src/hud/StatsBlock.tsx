// The stats card: the player's dinosaur and the chosen vitals, as bars or as compact rings. The
// same component previews the block in the overlay menu and in the launcher's settings. Every
// section opens and closes on its own, so toggling one item moves only that item.

import type { ReactNode } from 'react'
import type { StatItems } from '../ipc/types'
import { humanize, meterPercent } from '../lib/format'
import { Icon, type IconName } from '../lib/icons'
import { cn } from '../ui/cn'
import { Collapse } from '../ui/collapse'
import { Meter } from '../ui/meter'
import { PANEL_CHROME } from './chrome'
import { BROKEN_COLOR, BROKEN_TEXT, boneBroken, fractionOf, pairOf, sexText, vitalLooks, type PlayerLike, type VitalLook } from './vitals'


export type StatsStyle = 'bars' | 'compact'

export interface StatsBlockProps {
  me: PlayerLike
  items: StatItems
  style: StatsStyle | string
}

function Section({ open, axis, children }: { open: boolean; axis?: 'row' | 'column'; children: ReactNode }) {
  return (
    <Collapse open={open} axis={axis} spring>
      {children}
    </Collapse>
  )
}

function Pill({ tone, icon, children }: { tone: 'amber' | 'danger' | 'mute'; icon?: IconName; children: ReactNode }) {
  const look = {
    amber: 'border-amber/50 bg-amber/15 text-amber',
    danger: 'border-danger/60 bg-danger/20 text-danger-hi',
    mute: 'border-line-2 bg-panel-2/70 text-mute',
  }[tone]
  return (
    <span className={cn('inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-[11px] font-semibold whitespace-nowrap', look)}>
      {icon && <Icon name={icon} size={12} />}
      {children}
    </span>
  )
}

function Ring({ look, me, broken }: { look: VitalLook; me: PlayerLike; broken: boolean }) {
  const fraction = fractionOf(me.vitals?.[look.key])
  const pct = Math.round(fraction * 100)
  const color = broken ? BROKEN_COLOR : look.color
  const r = 17
  const length = 2 * Math.PI * r
  // Bone shows its exact fraction, since a leg breaks at zero and heals by small steps.
  const text = look.key === 'bone' ? meterPercent(fraction) : `${pct}%`
  return (
    <div role="meter" aria-label={look.label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={pct} className="flex w-11 flex-col items-center gap-0.5">
      <div className="relative size-11">
        <svg viewBox="0 0 44 44" className="size-11 -rotate-90" aria-hidden>
          <circle cx={22} cy={22} r={r} fill="none" stroke="var(--color-line)" strokeWidth={4} />
          <circle
            cx={22}
            cy={22}
            r={r}
            fill="none"
            stroke={color}
            strokeWidth={4}
            strokeLinecap="round"
            strokeDasharray={length}
            strokeDashoffset={length * (1 - fraction)}
            style={{ transition: 'stroke-dashoffset 500ms' }}
          />
        </svg>
        <Icon name={broken ? 'fracture' : look.icon} size={15} className="absolute inset-0 m-auto" style={{ color }} />
      </div>
      <span className="tnum text-[11px] font-semibold" style={{ color: broken ? BROKEN_TEXT : undefined }}>
        {text}
      </span>
    </div>
  )
}

function Bar({ look, me, broken }: { look: VitalLook; me: PlayerLike; broken: boolean }) {
  const value = pairOf(me.vitals?.[look.key]) ?? [0, 0]
  return (
    <Meter
      label={look.label}
      icon={broken ? 'fracture' : look.icon}
      value={value}
      color={broken ? BROKEN_COLOR : look.color}
      percent={look.key === 'bone'}
      text={broken ? BROKEN_TEXT : undefined}
    />
  )
}

export function StatsBlock({ me, items, style }: StatsBlockProps) {
  const compact = style === 'compact'
  const broken = boneBroken(me)
  const dino = me.dino ?? {}
  const fractured = !!me.injury?.fractured
  const bleeding = me.injury?.bleeding ?? 0
  const mutations = dino.mutations ?? []
  const anyVital = vitalLooks.some((v) => items[v.key])
  const injuryOpen = items.injury && (fractured || bleeding > 0)
  const mutationsOpen = items.mutations && mutations.length > 0
  const open = items.dino || anyVital || injuryOpen || mutationsOpen

  return (
    <Section open={open}>
      <div data-slot="stats-block" className={cn(PANEL_CHROME, 'flex flex-col p-3 pb-0.5')}>
        <Section open={items.dino}>
          <div className="flex flex-wrap items-baseline gap-x-2 gap-y-1 pb-2.5">
            <span className="font-display text-[13px] font-bold text-bone">{dino.class ?? '—'}</span>
            <span className="tnum text-xs text-mute">{Math.round((dino.growth ?? 0) * 100)}%</span>
            <span className="text-xs text-mute">{sexText(dino.sex)}</span>
            {dino.elder && <Pill tone="amber">Elder</Pill>}
            {dino.prime && <Pill tone="amber">Prime</Pill>}
          </div>
        </Section>
        <Section open={anyVital}>
          {compact ? (
            <div className="flex justify-center pb-2.5">
              {vitalLooks.map((look) => (
                <Section key={look.key} axis="column" open={items[look.key]}>
                  <div className="px-[5px]">
                    <Ring look={look} me={me} broken={look.key === 'bone' && broken} />
                  </div>
                </Section>
              ))}
            </div>
          ) : (
            <div className="flex flex-col pb-1">
              {vitalLooks.map((look) => (
                <Section key={look.key} open={items[look.key]}>
                  <Bar look={look} me={me} broken={look.key === 'bone' && broken} />
                  <div className="h-1.5" />
                </Section>
              ))}
            </div>
          )}
        </Section>
        <Section open={injuryOpen}>
          <div className="flex flex-wrap gap-1.5 pb-2.5">
            {fractured && (
              <Pill tone="danger" icon="fracture">
                {compact ? 'Gãy' : 'Gãy xương'}
              </Pill>
            )}
            {bleeding > 0 && (
              <Pill tone="danger" icon="blood">
                {compact ? `×${bleeding}` : `Chảy máu ×${bleeding}`}
              </Pill>
            )}
          </div>
        </Section>
        <Section open={mutationsOpen}>
          <div className="flex flex-wrap gap-1.5 pb-2.5">
            {mutations.map((m) => (
              <Pill key={m} tone="mute">
                {humanize(m)}
              </Pill>
            ))}
          </div>
        </Section>
      </div>
    </Section>
  )
}
