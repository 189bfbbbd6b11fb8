// What the whole program costs with the whole overlay over the game while the demo world runs:
// the program signed in against the fake web service with its demo world (the player moving,
// friends, kills, battles, cards, requests and restart notices now and then), the stand-in game
// in front, the overlay shown over it with the kill feed on, and the launcher
//   1. shown as well (both windows), then
//   2. hidden to the tray.
// Samples CPU (a share of one core) and PSS (smaps_rollup) of the program and every process below
// it over BENCH_SECONDS (60 by default) in each state. The goal for the whole program is under
// 300 MB PSS with both windows. Run under scripts/with-display:
//   npx vitest run --config vitest.bench.config.ts e2e/bench/overlay-world.bench.ts
// A benchmark, not a test: it prints its figures and asserts only that the states were reached.
import type { ChildProcess } from 'node:child_process';
import { loadavg } from 'node:os';
import { it } from 'vitest';
import { programPid, signIn, startAgainstFake, startGameUnderOverlay, stop } from '../support/fake-service';
import { sampleProgram } from '../support/processes';

const seconds = Number(process.env.BENCH_SECONDS ?? 60);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

it('measures the whole program with the overlay over the demo world', async () => {
  const running = await startAgainstFake({ serviceArgs: ['--demo', '--world'] });
  let game: ChildProcess | undefined;
  const rows: string[] = [];
  const measure = async (state: string, program: number) => {
    const load = loadavg()[0];
    const s = await sampleProgram(program, seconds * 1000);
    const row = `| ${state} | ${s.cpu.toFixed(1)}% | ${s.pss.toFixed(0)} MB | ${load.toFixed(1)} → ${loadavg()[0].toFixed(1)} | ${s.parts} |`;
    console.log(row);
    rows.push(row);
  };
  try {
    const { session, driver } = running;
    await session.waitFor(`document.readyState === 'complete'`, 60_000);
    await signIn(session);
    const program = programPid(driver.dataDir);
    // The whole overlay: the kill feed is off by default.
    await session.evaluate(
      `window.__ORVANE__.invoke('get_settings').then((s) => { s.overlay.kills = true; return window.__ORVANE__.invoke('save_settings', { settings: s }) })`,
    );
    game = await startGameUnderOverlay();
    await sleep(10_000);
    await measure('overlay over the game, launcher shown', program);

    await session.evaluate(`window.__ORVANE__.invoke('shell:close')`);
    await sleep(5000);
    await measure('overlay over the game, launcher hidden', program);
  } finally {
    await stop(game);
    await running.stop();
  }
  console.log(`\n| state | CPU (% of one core) | PSS | load (1 min) | per process |\n|---|---|---|---|---|\n${rows.join('\n')}`);
});
