// What the program costs while nothing changes, and whether floods of live messages leave memory
// behind. Starts the real program against the fake web service (run under scripts/with-display,
// which brings a window manager and a compositor) and, for each state:
//   1. signed out, launcher shown;
//   2. signed in, launcher shown and idle (with voice chat as set, then switched off);
//   3. signed in, launcher hidden, the overlay over the stand-in game;
// samples CPU (a share of one core) and PSS (smaps_rollup) of the program and every process below
// it over BENCH_SECONDS (60 by default), BENCH_ROUNDS times (1 by default). The smallest WebKitGTK
// program (tools/blank-webview) with one and with two blank views is measured the same way in the
// same run, as the reference. Then the floods:
//   - 1,000 distinct "notify" messages into the signed-in launcher: the toasts standing, the
//     longest answer of the page meanwhile, and the web processes' PSS once the toasts are gone;
//   - five bursts of 10,000 "pos" and 10,000 "kill" messages with the overlay shown, PSS after
//     each, and again after BENCH_IDLE_SECONDS (60 by default) of idling.
// A benchmark, not a test: it prints its figures and asserts only that the states were reached.
import type { ChildProcess } from 'node:child_process';
import path from 'node:path';
import { it } from 'vitest';
import {
  buildTool,
  programPid,
  pushLive,
  setVoiceEnabled,
  signIn,
  slowestAnswer,
  startAgainstFake,
  startGameUnderOverlay,
  startWithFirstLine,
  stop,
} from '../support/fake-service';
import { loadLine, sampleProgram, webPssLine as webPss } from '../support/processes';

const seconds = Number(process.env.BENCH_SECONDS ?? 60);
const rounds = Number(process.env.BENCH_ROUNDS ?? 1);
const idleSeconds = Number(process.env.BENCH_IDLE_SECONDS ?? 60);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface Row {
  state: string;
  cpu: number; // % of one core, whole program
  pss: number; // MB, whole program
  own: number; // MB, private memory of the whole program
  parts: string; // per process
}
const rows: Row[] = [];

// Samples CPU over `seconds` and PSS at its end, `rounds` times; one row with the median round.
async function measure(state: string, root: number): Promise<void> {
  const samples: Row[] = [];
  for (let r = 0; r < rounds; r++) samples.push({ state, ...(await sampleProgram(root, seconds * 1000)) });
  samples.sort((a, b) => a.cpu - b.cpu);
  const row = samples[Math.floor(samples.length / 2)];
  if (rounds > 1) row.parts += ` [CPU of the rounds: ${samples.map((s) => s.cpu.toFixed(1)).join(', ')}%]`;
  rows.push(row);
  console.log(`${state}: ${row.cpu.toFixed(1)}% ${row.pss.toFixed(0)} MB, private ${row.own.toFixed(0)} MB (${row.parts}) [${loadLine()}]`);
}

async function reference(views: number): Promise<void> {
  const blank = await startWithFirstLine(path.join(buildTool('blank-webview'), 'orvane-blank-webview'), [String(views)]);
  try {
    await sleep(3000);
    await measure(`reference: ${views} blank view${views > 1 ? 's' : ''}`, blank.child.pid!);
  } finally {
    await stop(blank.child);
  }
}

it('measures the idle states, the reference and the floods', async () => {
  await reference(1);
  await reference(2);

  const running = await startAgainstFake();
  let game: ChildProcess | undefined;
  try {
    const { session, driver, serviceBase } = running;
    await session.waitFor(`document.readyState === 'complete'`, 60_000);
    await sleep(3000);
    const program = programPid(driver.dataDir);
    await measure('signed out, launcher shown', program);

    await signIn(session);
    await sleep(5000);
    await measure('signed in, launcher shown, idle', program);
    // Voice chat connected keeps its engine ticking and its meter and round trip moving on the
    // page; the same state with voice switched off sets that apart.
    await setVoiceEnabled(session, false);
    await sleep(3000);
    await measure('signed in, launcher shown, idle, voice off', program);
    await setVoiceEnabled(session, true);
    await sleep(3000);

    // 1,000 distinct notifications into the launcher.
    const before = webPss(program);
    const notify = '{"type":"notify","id":1__SEQ__,"t":__SEQ__,"kind":"admin","title":"Tin __SEQ__"}';
    const push = pushLive(serviceBase, notify, 1000);
    const slowest = await slowestAnswer(session, push, 3000);
    const standing = await session.evaluate<number>(`document.querySelectorAll('[data-sonner-toast]').length`);
    await sleep(20_000);
    console.log(
      `1,000 notify: toasts standing ${standing.ok ? standing.value : "?"}, slowest page answer ${slowest.toFixed(0)} ms; ` +
        `web PSS before: ${before}; 20 s after: ${webPss(program)}`,
    );

    // The overlay over the stand-in game, with the launcher hidden to the tray.
    game = await startGameUnderOverlay();
    await session.evaluate(`window.__ORVANE__.invoke('shell:close')`);
    // The overlay's first seconds over the game are its first drawing and the engine compiling
    // its scripts; the state measured is the one where nothing changes.
    await sleep(20_000);
    await measure('signed in, launcher hidden, overlay over the game', program);

    const pos =
      '{"type":"pos","t":__SEQ__,"steamId":"76561198000000001","pos":{"x":-1234.5,"y":2345.6,"z":12.3,"yaw":87.5},' +
      '"health":[850,1000],"stamina":[420,600],"bone":[95,100],"blood":[4800,5000],"oxygen":[100,100]}';
    const kill = '{"type":"kill","id":"k__SEQ__","t":__SEQ__,"victim":{"name":"Rex","dino":"Tyrannosaurus"},"killer":{"name":"Ana"}}';
    const start = webPss(program);
    const after: string[] = [];
    for (let b = 0; b < 5; b++) {
      await pushLive(serviceBase, pos, 10_000);
      await pushLive(serviceBase, kill, 10_000);
      await sleep(3000);
      after.push(webPss(program));
    }
    await sleep(idleSeconds * 1000);
    console.log(`five bursts of 10,000 "pos" and 10,000 "kill": web PSS at the start: ${start}`);
    after.forEach((p, i) => console.log(`  after burst ${i + 1}: ${p}`));
    console.log(`  after ${idleSeconds} s idle: ${webPss(program)}`);
    await measure('signed in, launcher hidden, overlay, after the bursts', program);
  } finally {
    await stop(game);
    await running.stop();
  }

  console.log(`\n| state | CPU (% of one core) | PSS | private | per process: CPU, PSS (private) |\n|---|---|---|---|---|`);
  for (const r of rows) console.log(`| ${r.state} | ${r.cpu.toFixed(1)}% | ${r.pss.toFixed(0)} MB | ${r.own.toFixed(0)} MB | ${r.parts} |`);
}, (7 * seconds * rounds + idleSeconds + 600) * 1000); // seven measured states, the floods and the set-ups
