// Whether a busy overlay holds up the launcher: the program signed in against the fake web
// service (run under scripts/with-display), the launcher shown beside the stand-in game with the
// overlay's compass HUD over it. For BENCH_SECONDS (20 by default) with nothing changing, then as
// long again with damage numbers pushed at a busy fight's rate (BENCH_HITS a second, 12 by
// default), the launcher page is asked a script every 100 ms; prints its answer times (median,
// p95, longest) in each phase, with the load. A benchmark, not a test: it asserts only that the
// hits reached the program.
import type { ChildProcess } from 'node:child_process';
import { expect, it } from 'vitest';
import {
  answerTimes,
  pushLive,
  pushLiveWhenConnected,
  signIn,
  startAgainstFake,
  startGameUnderOverlay,
  stop,
  type AgainstFake,
} from '../support/fake-service';
import { fightHit, standingPlayer } from '../support/fight';
import { loadLine } from '../support/processes';

const seconds = Number(process.env.BENCH_SECONDS ?? 20);
const hitsPerSecond = Number(process.env.BENCH_HITS ?? 12);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// The launcher's answer times while `during` runs, as a line.
async function answers(running: AgainstFake, during: Promise<unknown>): Promise<string> {
  const times = await answerTimes(running.session, during);
  const q = (p: number) => times[Math.min(times.length - 1, Math.floor(p * times.length))].toFixed(0);
  return `median ${q(0.5)} ms, p95 ${q(0.95)} ms, longest ${q(1)} ms (${times.length} answers; ${loadLine()})`;
}

it('the launcher answers while the overlay is busy', async () => {
  const running = await startAgainstFake();
  let game: ChildProcess | undefined;
  try {
    const { session, serviceBase } = running;
    await session.waitFor(`document.readyState === 'complete'`, 60_000);
    await signIn(session);
    const status = await session.evaluate<{ user: { steamId: string } }>(`window.__ORVANE__.invoke('auth_status')`);
    if (!status.ok) throw new Error('no player');
    const me = status.value.user.steamId;
    const settings = await session.evaluate<{ overlay: { hud: { mode: string; preset: string } } }>(
      `window.__ORVANE__.invoke('get_settings')`,
    );
    if (!settings.ok) throw new Error('no settings');
    settings.value.overlay.hud.mode = 'preset';
    settings.value.overlay.hud.preset = 'compass';
    await session.evaluate(`window.__ORVANE__.invoke('save_settings', { settings: ${JSON.stringify(settings.value)} })`);
    game = await startGameUnderOverlay();
    const player = standingPlayer(me);
    expect(await pushLiveWhenConnected(serviceBase, JSON.stringify(player))).toBeGreaterThan(0);
    await sleep(5000);

    const quiet = await answers(running, sleep(seconds * 1000));
    let n = 0;
    const fight = async () => {
      const end = performance.now() + seconds * 1000;
      while (performance.now() < end) {
        const hit = fightHit(n, me);
        n++;
        await pushLive(serviceBase, JSON.stringify(hit));
        await sleep(1000 / hitsPerSecond);
      }
    };
    const busy = await answers(running, fight());
    console.log(`launcher answers, overlay quiet: ${quiet}\nlauncher answers, ${hitsPerSecond} hits a second on the overlay: ${busy}`);
    expect(n).toBeGreaterThan(0);
  } finally {
    await stop(game);
    await running.stop();
  }
}, 300_000);
