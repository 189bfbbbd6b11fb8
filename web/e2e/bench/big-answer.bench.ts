// What an answer far past what its call needs costs: the real program signed in against the fake
// web service started with --hostile-answers 20mb, where the garage, the dino catalogue and the
// report upload each answer a valid JSON array of 20 MB (ten million zeros). The page asks for
// each a few times; printed are how long each call took, the longest the page's own timer was
// held back meanwhile (goal: under 1 s), and the host process's memory before and after (goal:
// back within 10% of before). A benchmark, not a test: it asserts only that every call was
// answered. Run from web/:
//   ../scripts/with-display npx vitest run --config vitest.bench.config.ts e2e/bench/big-answer.bench.ts
import { readFileSync } from 'node:fs';
import { expect, it } from 'vitest';
import { programPid, signIn, startAgainstFake } from '../support/fake-service';
import { loadLine, privateMb, settledPssMb } from '../support/processes';

const rounds = Number(process.env.BENCH_ROUNDS ?? 4);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));


// The host's resident peak (VmHWM) in MB.
function peakMb(pid: number): number {
  const text = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/^VmHWM:\s+(\d+) kB/m.exec(text)?.[1] ?? 0) / 1024;
}

const calls: { name: string; expression: string }[] = [
  { name: 'garage', expression: `window.__ORVANE__.invoke('garage', { method: 'GET', path: '/api/garage' })` },
  { name: 'dino catalogue', expression: `window.__ORVANE__.invoke('dino_asset', { path: '/assets/dino/catalog.json' })` },
  { name: 'report upload', expression: `window.__ORVANE__.invoke('send_log', { note: 'thử' })` },
];

it('refuses answers far past their need without stalling the page or keeping the memory', async () => {
  const running = await startAgainstFake({ serviceArgs: ['--hostile-answers', '20mb'] });
  const rows: string[] = [];
  try {
    const { session, driver } = running;
    await session.waitFor(`document.readyState === 'complete' && document.querySelector('#root h1')`, 60_000);
    await signIn(session);
    const host = programPid(driver.dataDir);
    await sleep(3000);
    const before = await settledPssMb(host);
    const beforeOwn = privateMb(host);
    console.log(`host before: ${before.toFixed(0)} MB PSS (${beforeOwn.toFixed(0)} private), peak ${peakMb(host).toFixed(0)} MB [${loadLine()}]`);

    // The page's own timer, every 16 ms: the longest gap between two of its ticks.
    await session.evaluate(`(() => {
      const probe = (window.__stallProbe = { worst: 0, last: performance.now() });
      const tick = () => {
        const now = performance.now();
        probe.worst = Math.max(probe.worst, now - probe.last);
        probe.last = now;
        probe.timer = setTimeout(tick, 16);
      };
      tick();
    })()`);

    for (const call of calls) {
      for (let round = 1; round <= rounds; round++) {
        await session.evaluate(`(window.__stallProbe.worst = 0, window.__stallProbe.last = performance.now())`);
        const started = performance.now();
        const answer = await session.evaluate<unknown>(call.expression);
        const took = performance.now() - started;
        const stall = await session.evaluate<number>(`window.__stallProbe.worst`);
        expect(answer).toBeDefined();
        const said = answer.ok ? 'answered' : `error "${String(answer.error)}"`;
        const worst = stall.ok ? stall.value : NaN;
        rows.push(`| ${call.name} | ${round} | ${took.toFixed(0)} ms | ${worst.toFixed(0)} ms | ${said} |`);
        console.log(`${call.name} #${round}: ${took.toFixed(0)} ms, page timer held back ${worst.toFixed(0)} ms at most, ${said}`);
      }
    }

    await sleep(3000);
    const after = await settledPssMb(host);
    const afterOwn = privateMb(host);
    console.log(
      `\nhost after: ${after.toFixed(0)} MB PSS (${afterOwn.toFixed(0)} private), peak ${peakMb(host).toFixed(0)} MB; ` +
        `after/before ${(after / before).toFixed(3)} (goal ≤ 1.10) [${loadLine()}]`,
    );
    console.log(`\n| call | round | took | page timer held back (goal < 1000 ms) | answer |\n|---|---|---|---|---|`);
    for (const r of rows) console.log(r);
  } finally {
    await running.stop().catch(() => {});
  }
});
