// What the HUD costs in the overlay's web process over the stand-in game (1280 x 720) for a player
// whose state does not change: first with no HUD drawn at all (the reference, same run), then for
// each HUD in BENCH_HUD ("compass", "hex" for the honeycomb meters, or "compass,hex", the
// default) with nothing happening, and with damage numbers pushed at a busy fight's rate
// (BENCH_HITS per second, 12 by default: the player's hits and the hits taken). Prints the web
// processes' CPU as a share of one core for each phase, and the overlay's frame intervals while
// the numbers fly. A phase with no HUD and one 2 px dot in endless motion shows what any endless
// motion costs at the least. BENCH_SECONDS per phase (20 by default). One command per row:
//   BENCH_HUD=hex scripts/with-display npx vitest run --config vitest.bench.config.ts e2e/bench/hud.bench.ts
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import { programPid, pushLiveWhenConnected, pushLive, signIn, startAgainstFake } from '../support/fake-service';
import { fightHit, standingPlayer } from '../support/fight';
import { cpuMs, webProcesses } from '../support/processes';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
const seconds = Number(process.env.BENCH_SECONDS ?? 20);
const hitsPerSecond = Number(process.env.BENCH_HITS ?? 12);
const huds = (process.env.BENCH_HUD ?? 'compass,hex').split(',').map((h) => h.trim());

// The overlay settings that draw each HUD.
const hudSettings: Record<string, (overlay: any) => void> = {
  none: (o) => {
    o.hud.mode = 'custom';
    o.stats.enabled = false;
  },
  compass: (o) => {
    o.hud.mode = 'preset';
    o.hud.preset = 'compass';
  },
  hex: (o) => {
    o.hud.mode = 'custom';
    o.stats.enabled = true;
    o.stats.attach = true;
    o.stats.attachStyle = 'hex';
  },
};
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

it('the HUD idle and under a busy fight', async () => {
  const build = path.join(repo, 'build/fake-game');
  execFileSync('cmake', ['-S', path.join(repo, 'tools/fake-game'), '-B', build], { stdio: 'ignore' });
  execFileSync('cmake', ['--build', build], { stdio: 'ignore' });
  const running = await startAgainstFake();
  const game = spawn(path.join(build, 'TheIsleClient-Win64-Shipping.exe'), ['--geometry', '1280x720+100+100'], { stdio: ['pipe', 'pipe', 'inherit'], detached: true });
  try {
    const { session, serviceBase } = running;
    await signIn(session);
    const status = (await session.evaluate<{ user: { steamId: string } }>(`window.__ORVANE__.invoke('auth_status')`)) as { value: { user: { steamId: string } } };
    const me = status.value.user.steamId;
    const gameWindow = await new Promise<string>((resolve) =>
      createInterface({ input: game.stdout! }).on('line', (l) => l.startsWith('ready ') && resolve(l.split(' ')[1])),
    );
    execFileSync('xdotool', ['windowactivate', '--sync', gameWindow]);
    const show = async (hud: string) => {
      const s = (await session.evaluate<any>(`window.__ORVANE__.invoke('get_settings')`)) as { value: any };
      hudSettings[hud](s.value.overlay);
      await session.evaluate(`window.__ORVANE__.invoke('save_settings', { settings: ${JSON.stringify(s.value)} })`);
    };
    await show('none');
    const player = standingPlayer(me);
    expect(await pushLiveWhenConnected(serviceBase, JSON.stringify(player))).toBeGreaterThan(0);
    await sleep(5000); // the map's levels load and the pages settle

    const pid = programPid(running.driver.dataDir);
    const measure = async (during: () => Promise<unknown>) => {
      const procs = webProcesses(pid);
      const before = procs.map(cpuMs);
      const started = performance.now();
      await during();
      const elapsed = performance.now() - started;
      return procs.map((p, i) => ((cpuMs(p) - before[i]) / elapsed) * 100);
    };

    const shares = (v: number[]) => `${v.map((x) => x.toFixed(2)).join(' / ')} (sum ${v.reduce((a, b) => a + b, 0).toFixed(2)})`;
    const reference = await measure(() => sleep(seconds * 1000));
    // The floor of any endless motion: no HUD, one 2 px dot in the overlay's page fading in and
    // out forever, stepped as the page steps the HUD's ornaments (ten times a second). Without a
    // compositor each step repaints the dot; with one, each step composes the whole window again.
    const main = await running.driver.request<string>('GET', `/session/${session.id}/window`);
    const handles = await running.driver.request<string[]>('GET', `/session/${session.id}/window/handles`);
    const toOverlay = () => running.driver.request('POST', `/session/${session.id}/window`, { handle: handles.find((h) => h !== main) });
    const toLauncher = () => running.driver.request('POST', `/session/${session.id}/window`, { handle: main });
    await toOverlay();
    await session.execute(`const dot = document.createElement('div'); dot.id = 'bench-dot';
      dot.innerHTML = '<style>@keyframes bench-dot { 50% { opacity: 0.3 } }</style>';
      dot.style.cssText = 'position:fixed;left:8px;top:8px;width:2px;height:2px;background:#fff;animation:bench-dot 2.4s ease-in-out infinite';
      document.body.append(dot)`);
    await sleep(1000);
    const dot = await measure(() => sleep(seconds * 1000));
    await session.execute(`document.getElementById('bench-dot').remove()`);
    await toLauncher();
    let n = 0;
    const fight = async (ms: number) => {
      const end = performance.now() + ms;
      while (performance.now() < end) {
        const hit = fightHit(n, me);
        n++;
        await pushLive(serviceBase, JSON.stringify(hit));
        await sleep(1000 / hitsPerSecond);
      }
    };
    const rows: string[] = [];
    for (const hud of huds) {
      await show(hud);
      await sleep(3000); // drawn and settled
      const idle = await measure(() => sleep(seconds * 1000));
      const before = n;
      const busy = await measure(() => fight(seconds * 1000));
      rows.push(`  ${hud.padEnd(8)} nothing happening ${shares(idle)}`);
      rows.push(`  ${hud.padEnd(8)} ${hitsPerSecond} hits a second   ${shares(busy)}  (${n - before} hits)`);
    }

    // Frame intervals in the overlay while numbers fly (apart from the CPU phases: the probe's
    // own frame loop keeps the page drawing).
    await toOverlay();
    await session.execute(`window.__frames = []; const f = (t) => { window.__frames.push(t); if (window.__frames.length < 2000) requestAnimationFrame(f) }; requestAnimationFrame(f)`);
    await fight(5000);
    const frames = await session.execute<number[]>('return window.__frames');
    const gaps = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
    const at = (q: number) => gaps[Math.min(gaps.length - 1, Math.floor(q * gaps.length))]?.toFixed(1);
    console.log(`HUD over the game, web processes' CPU, % of one core (each process), ${seconds} s a phase:`);
    console.log(`  no HUD (reference)        ${shares(reference)}`);
    console.log(`  no HUD, one 2 px dot fading forever ${shares(dot)}`);
    for (const row of rows) console.log(row);
    console.log(`  frame interval while numbers fly: median ${at(0.5)} ms, p95 ${at(0.95)} ms, max ${at(1)} ms (${gaps.length} frames)`);
    expect(n).toBeGreaterThan(0);
  } finally {
    if (game.pid) process.kill(-game.pid, 'SIGTERM');
    await running.stop();
  }
}, 600_000);
