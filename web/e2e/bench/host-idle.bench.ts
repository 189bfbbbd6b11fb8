// What the host process itself does over the game while nothing changes: starts the real program
// against the fake web service (run under scripts/with-display), signs in, hides the launcher,
// brings the stand-in game up under the overlay, then lists every thread of the host with its CPU
// (a share of one core) and its wake-ups (voluntary context switches) per second over
// BENCH_SECONDS (30 by default), BENCH_ROUNDS times (1 by default); then the same with voice chat
// switched off in the settings, so that the voice engine's own tick is set apart. A benchmark,
// not a test: it prints its figures and asserts only that the state was reached. Report `uptime`
// beside them.
import type { ChildProcess } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { it } from 'vitest';
import { programPid, setVoiceEnabled, signIn, startAgainstFake, startGameUnderOverlay, stop } from '../support/fake-service';
import { tickMs } from '../support/processes';

const seconds = Number(process.env.BENCH_SECONDS ?? 30);
const rounds = Number(process.env.BENCH_ROUNDS ?? 1);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface ThreadReading {
  name: string;
  cpuMs: number;
  wakes: number;
}

// Every thread of the process now: its name, user+system time and voluntary context switches.
function threads(pid: number): Map<number, ThreadReading> {
  const out = new Map<number, ThreadReading>();
  for (const entry of readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const fields = stat.slice(close + 2).split(' ');
      const status = readFileSync(`/proc/${pid}/task/${entry}/status`, 'utf8');
      out.set(Number(entry), {
        name: stat.slice(stat.indexOf('(') + 1, close),
        cpuMs: (Number(fields[11]) + Number(fields[12])) * tickMs,
        wakes: Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0),
      });
    } catch {
      // ended meanwhile
    }
  }
  return out;
}

async function sampleThreads(state: string, pid: number, ms: number): Promise<void> {
  const before = threads(pid);
  const at = performance.now();
  await sleep(ms);
  const elapsed = performance.now() - at;
  const after = threads(pid);
  let total = 0;
  const lines: string[] = [];
  for (const [tid, now] of after) {
    const then = before.get(tid) ?? { name: now.name, cpuMs: 0, wakes: 0 };
    const cpu = (100 * (now.cpuMs - then.cpuMs)) / elapsed;
    const wakes = ((now.wakes - then.wakes) * 1000) / elapsed;
    total += cpu;
    if (cpu > 0 || wakes >= 0.5) lines.push(`| ${now.name} (${tid}) | ${cpu.toFixed(2)}% | ${wakes.toFixed(1)}/s |`);
  }
  console.log(`host over the game, ${state}, ${(elapsed / 1000).toFixed(0)} s: ${total.toFixed(2)}% of one core`);
  console.log(`| thread | CPU | wake-ups |\n|---|---|---|\n${lines.join('\n')}`);
}

it('measures the host threads over the game', async () => {
  const running = await startAgainstFake();
  let game: ChildProcess | undefined;
  try {
    const { session, driver } = running;
    await session.waitFor(`document.readyState === 'complete'`, 60_000);
    await signIn(session);
    await sleep(3000);
    game = await startGameUnderOverlay();
    await session.evaluate(`window.__ORVANE__.invoke('shell:close')`);
    await sleep(5000);
    const program = programPid(driver.dataDir);
    for (let r = 0; r < rounds; r++) await sampleThreads('voice as set', program, seconds * 1000);
    await setVoiceEnabled(session, false);
    await sleep(3000);
    for (let r = 0; r < rounds; r++) await sampleThreads('voice off', program, seconds * 1000);
  } finally {
    await stop(game);
    await running.stop();
  }
});
