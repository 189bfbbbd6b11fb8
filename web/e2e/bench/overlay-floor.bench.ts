// What the whole overlay costs over the demo world next to the least any change costs, in one
// run: the stand-in game at BENCH_GEOMETRY (1920x1080+0+0 by default; ORVANE_SCREEN=1920x1080),
// the overlay over it with the kill feed on and the launcher hidden to the tray, then
//   1. the overlay as the player sees it (the minimap following the moving player, the HUD, the
//      kill feed, notices and cards as they come), then with the honeycomb HUD beside the game's,
//   2. the floor: the overlay's page drawing nothing but one 2 px dot fading forever, stepped as
//      the page steps its ornaments (ten times a second), the rest of the page still at work,
//   3. the overlay again (with the honeycomb HUD).
// Prints the whole program's CPU (a share of one core) and each process's, the overlay's ratio to
// the floor, and the busiest threads of each web process in each state. BENCH_SECONDS per state
// (30 by default). Run with a compositor (the default xcompmgr, or ORVANE_COMPOSITOR=picom) and
// without one (ORVANE_COMPOSITOR=none):
//   ORVANE_SCREEN=1920x1080 scripts/with-display npx vitest run --config vitest.bench.config.ts e2e/bench/overlay-floor.bench.ts
// A benchmark, not a test: it asserts only that the states were reached.
import { loadavg } from 'node:os';
import { expect, it } from 'vitest';
import { startOverlayWorld, waitMs, webThreads, type OverlayWorld } from '../support/overlay-bench';

const seconds = Number(process.env.BENCH_SECONDS ?? 30);
const geometry = process.env.BENCH_GEOMETRY ?? '1920x1080+0+0';

it('the composited overlay over the demo world against the floor of one moving dot', async () => {
  const world: OverlayWorld = await startOverlayWorld(geometry);
  const rows: string[] = [];
  const threads: string[] = [];
  const cpu: number[] = [];
  const measure = async (state: string) => {
    const load = loadavg()[0];
    const s = await world.sample(seconds * 1000);
    cpu.push(s.cpu);
    rows.push(`| ${state} | ${s.cpu.toFixed(1)}% | ${load.toFixed(1)} → ${loadavg()[0].toFixed(1)} | ${s.parts} |`);
    console.log(rows.at(-1));
    threads.push(`${state}:`, ...(await webThreads(world, 5000)).map((t) => `  ${t}`));
  };
  try {
    await world.running.session.evaluate(`window.__ORVANE__.invoke('shell:close')`);
    await waitMs(10_000); // the pages settle, the map's levels are in
    await measure('overlay over the demo world');
    // The honeycomb HUD: the meters beside the game's own HUD, with their ornaments in motion.
    const saved = await world.running.session.evaluate(`window.__ORVANE__.invoke('get_settings').then((s) => {
      Object.assign(s.overlay.hud, { mode: 'custom' });
      Object.assign(s.overlay.stats, { enabled: true, attach: true, attachStyle: 'hex' });
      return window.__ORVANE__.invoke('save_settings', { settings: s }) })`);
    expect(saved).toMatchObject({ ok: true });
    await waitMs(3000);
    await measure('overlay over the demo world with the honeycomb HUD');

    const hidden = await world.inOverlay<boolean>(`
      document.getElementById('root').style.display = 'none';
      const dot = document.createElement('div');
      dot.id = 'bench-dot';
      dot.innerHTML = '<style>@keyframes bench-dot { 50% { opacity: 0.3 } }</style>';
      dot.style.cssText = 'position:fixed;left:8px;top:8px;width:2px;height:2px;background:#fff;animation:bench-dot 2.4s ease-in-out infinite';
      document.body.append(dot);
      return getComputedStyle(document.getElementById('root')).display === 'none';`);
    expect(hidden).toBe(true);
    await waitMs(3000);
    await measure('floor: one 2 px dot, nothing else drawn');

    await world.inOverlay(`document.getElementById('bench-dot').remove(); document.getElementById('root').style.removeProperty('display')`);
    await waitMs(3000);
    await measure('overlay over the demo world with the honeycomb HUD, again');
  } finally {
    await world.stop();
  }
  const floor = cpu[2];
  const overlay = Math.max(cpu[0], cpu[1], cpu[3]);
  console.log(`\noverlay over the demo world, ${geometry}, compositor ${process.env.ORVANE_COMPOSITOR ?? 'xcompmgr'}, ${seconds} s a state:`);
  console.log(`| state | whole program (% of one core) | load (1 min) | per process |\n|---|---|---|---|\n${rows.join('\n')}`);
  console.log(`\nthe overlay at its dearest ${overlay.toFixed(1)}% against the floor ${floor.toFixed(1)}%: ${(overlay / floor).toFixed(2)} times`);
  console.log(`\nbusiest threads (5 s after each state):\n${threads.join('\n')}`);
}, 600_000);
