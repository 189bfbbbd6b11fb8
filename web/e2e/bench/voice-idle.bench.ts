// What voice chat costs while nobody talks: the real program against the fake web service and a
// private PulseAudio server (scripts/with-pulse; its pipe microphone is fed silence in real time, as
// a real microphone never stops), signed in with voice on in push-to-talk (the default) and
// connected, the launcher back on its home page and closed, the stand-in game under the overlay.
// Prints the whole program's CPU (the host and every process below it) and the host's own as a
// share of one core over BENCH_SECONDS (30 by default), BENCH_ROUNDS times (1 by default), beside
// the goals, with the CPU and wake-ups of the voice threads and of the host's busiest others, and
// whether the server has the streams corked; then the same with voice switched off in the
// settings, the floor voice can reach (the difference is what voice costs).
// Run under scripts/with-display. A benchmark, not a test: it asserts only that the state was
// reached. Report `uptime` beside the figures.
import type { ChildProcess } from 'node:child_process';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { it } from 'vitest';
import {
  programPid,
  setVoiceEnabled,
  signIn,
  startAgainstFake,
  startGameUnderOverlay,
  startWithFirstLine,
  stop,
} from '../support/fake-service';
import { cpuMs, processesBelow, tickMs } from '../support/processes';

const withPulse = path.join(fileURLToPath(new URL('../../..', import.meta.url)), 'scripts/with-pulse');
const seconds = Number(process.env.BENCH_SECONDS ?? 30);
const rounds = Number(process.env.BENCH_ROUNDS ?? 1);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// The host's threads by name: user+system time and voluntary context switches.
function hostThreads(pid: number): Map<string, { cpuMs: number; wakes: number }> {
  const out = new Map<string, { cpuMs: number; wakes: number }>();
  for (const entry of readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const name = stat.slice(stat.indexOf('(') + 1, close);
      const fields = stat.slice(close + 2).split(' ');
      const status = readFileSync(`/proc/${pid}/task/${entry}/status`, 'utf8');
      const seen = out.get(name) ?? { cpuMs: 0, wakes: 0 };
      seen.cpuMs += (Number(fields[11]) + Number(fields[12])) * tickMs;
      seen.wakes += Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0);
      out.set(name, seen);
    } catch {
      // ended meanwhile
    }
  }
  return out;
}

const wholeMs = (pid: number) => [pid, ...processesBelow(pid).keys()].reduce((sum, p) => sum + cpuMs(p), 0);

// "no" / "yes" for each of the program's streams on the server.
function corked(server: string, kind: 'sink-inputs' | 'source-outputs'): string {
  const text = execFileSync('pactl', ['list', kind], { encoding: 'utf8', env: { ...process.env, PULSE_SERVER: server, LC_ALL: 'C' } });
  const blocks = text.split(/\n(?=(?:Sink Input|Source Output) #)/).filter((b) => /application\.name = "Orvane"/.test(b));
  return blocks.map((b) => /Corked: (\w+)/.exec(b)?.[1] ?? '?').join(',') || 'none';
}

async function sample(label: string, pid: number, server: string, goal: string): Promise<void> {
  const whole0 = wholeMs(pid);
  const host0 = cpuMs(pid);
  const threads0 = hostThreads(pid);
  const at = performance.now();
  await sleep(seconds * 1000);
  const elapsed = performance.now() - at;
  const whole = (100 * (wholeMs(pid) - whole0)) / elapsed;
  const host = (100 * (cpuMs(pid) - host0)) / elapsed;
  // The voice threads, and the host's busiest others.
  const threads = [...hostThreads(pid)]
    .map(([name, now]) => {
      const then = threads0.get(name) ?? { cpuMs: 0, wakes: 0 };
      return { name, cpu: (100 * (now.cpuMs - then.cpuMs)) / elapsed, wakes: ((now.wakes - then.wakes) * 1000) / elapsed };
    })
    .sort((a, b) => b.cpu - a.cpu)
    .filter((t, i) => t.name.startsWith('voice') || (i < 4 && t.cpu > 0))
    .map((t) => `${t.name} ${t.cpu.toFixed(2)}% ${t.wakes.toFixed(1)}/s`);
  console.log(
    `over the game, ${label}, ${(elapsed / 1000).toFixed(0)} s: whole ${whole.toFixed(2)}% / host ${host.toFixed(2)}%${goal}` +
      ` | ${threads.join(' | ') || 'no threads'} | playback corked: ${corked(server, 'sink-inputs')}, capture corked: ${corked(server, 'source-outputs')}`,
  );
}

it('measures voice connected with nobody talking', async () => {
  const audio = await startWithFirstLine(withPulse, ['sh', '-c', 'echo "$PULSE_SERVER $ORVANE_TEST_MIC_FIFO"; read -r _']);
  const [server, fifo] = audio.line.split(' ');
  const running = await startAgainstFake({ env: { PULSE_SERVER: server } });
  let game: ChildProcess | undefined;
  let mic: ChildProcess | undefined;
  try {
    const { session, driver } = running;
    // 20 ms of 16 kHz silence every 20 ms, from a process of its own (a write may wait on the pipe).
    const feeder = `const fd = require('fs').openSync(process.argv[1], 'w'); const chunk = Buffer.alloc(640);
      const start = Date.now(); let n = 0;
      const next = () => { require('fs').writeSync(fd, chunk); n++; setTimeout(next, Math.max(0, start + n * 20 - Date.now())); };
      next();`;
    mic = spawn(process.execPath, ['-e', feeder, fifo], { stdio: 'ignore', detached: true });
    await session.waitFor(`document.readyState === 'complete'`, 60_000);
    await signIn(session);
    const entry = (label: string) =>
      `[...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === '${label}' || b.textContent === '${label}')`;
    await session.waitFor(entry('Voice'));
    await session.execute(`${entry('Voice')}.click()`);
    await session.waitFor(`document.querySelector('main').textContent.includes('Đã kết nối')`, 20_000);
    // Away from the Voice page and its level meter, then the launcher closed.
    await session.execute(`${entry('Trang chủ')}.click()`);
    game = await startGameUnderOverlay();
    await session.evaluate(`window.__ORVANE__.invoke('shell:close')`);
    await sleep(5000);
    const program = programPid(driver.dataDir);
    for (let r = 0; r < rounds; r++) {
      await sample('voice connected, nobody talking', program, server, ' (goal < 0.5% / < 0.3%; before 1.2–1.5% / 0.90–1.02%)');
    }
    await setVoiceEnabled(session, false);
    await sleep(3000);
    for (let r = 0; r < rounds; r++) await sample('voice off', program, server, '');
  } finally {
    await stop(mic);
    await stop(game);
    await running.stop();
    await stop(audio.child, true);
  }
});
