// The live feed into the real pages: the program signed in against the fake web service, which
// sends a burst of 10,000 "pos" messages back to back on the live socket (one control request).
// Measures the wall time from the request to the launcher page's listener having seen them all
// (messages per second, median of BENCH_RUNS bursts after one warm-up burst), and the CPU time
// the program's own process and its web content processes spent meanwhile, per message. Also
// checks that the messages arrived in the order sent, the last one included; a page that falls
// behind gets the newest position in place of the ones it missed, so it may see fewer.
import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  programPid,
  pushLive,
  pushLiveWhenConnected,
  signIn,
  startAgainstFake,
  threadTimes,
  type AgainstFake,
} from '../support/fake-service';
import { cpuMs, stat, tickMs, webProcesses } from '../support/processes';

const runs = Number(process.env.BENCH_RUNS ?? 5);
const messages = 10_000;
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

// The service numbers the copies: every "__SEQ__" becomes the copy's index, so `t` runs 0..n-1.
const pos = JSON.stringify({
  type: 'pos',
  t: 0,
  steamId: '76561198000000001',
  pos: { x: -123456.78, y: 234567.89, z: 12345.6, yaw: 87.5 },
  health: [850.5, 1000],
  stamina: [420, 600],
  injury: { fractured: false, bleeding: 0.35, bleedPct: 12.5 },
  bone: [95, 100],
  blood: [4800, 5000],
  oxygen: [100, 100],
  boneZone: 'legs',
}).replace('"t":0', '"t":__SEQ__');

// Milliseconds on a CPU (the scheduler's own count, finer than the ticks above) of each of the
// process's threads, by name; the main thread (the GTK main loop) as "main".
function threadMs(pid: number): Map<string, number> {
  const out = new Map<string, number>();
  for (const [tid, { name, ns }] of threadTimes(pid)) {
    const key = tid === pid ? 'main' : name;
    out.set(key, (out.get(key) ?? 0) + ns / 1e6);
  }
  return out;
}

const mainThreadMs = (pid: number) => {
  try {
    return threadMs(pid).get('main') ?? 0;
  } catch {
    return 0; // ended
  }
};

interface Burst {
  count: number;
  outOfOrder: number;
  firstBad: string;
  scripts: number; // the host's scripts the messages came in
  largest: number; // messages in the largest of them
  wallMs: number;
  firstMs: number;
  sentMs: number;
  reached: number;
  programCpuMs: number;
  threadCpuMs: Map<string, number>;
  webCpuMs: number[]; // per web content process
  webMainMs: number[]; // their main threads, which run the pages' scripts
}

let running: AgainstFake | undefined;
let program = 0;
let web: number[] = [];

beforeAll(async () => {
  running = await startAgainstFake();
  const { session, driver } = running;
  await session.waitFor(`document.readyState === 'complete'`);
  expect(await session.execute(`return window.__ORVANE__.label`)).toBe('main');
  await signIn(session);
  for (let i = 0; ; i++) {
    const status = await session.evaluate<string>(`window.__ORVANE__.invoke('live_status')`);
    if (status.ok && status.value === 'open') break;
    if (i === 200) throw new Error(`the live feed did not open: ${JSON.stringify(status)}`);
    await sleep(100);
  }
  // Counts the numbered "pos" messages of the armed burst, as a page listener sees them, and the
  // host's scripts they came in: every event of one script is handled before its microtasks run.
  await session.execute(`
    const bench = (window.__liveBench = { target: 0, count: 0, next: 0, outOfOrder: 0, firstBad: '', firstAt: 0, doneAt: 0,
                                          scripts: 0, largest: 0, inScript: 0 });
    window.__ORVANE__.listen('live://msg', (m) => {
      if (bench.target === 0 || !m || m.type !== 'pos') return;
      if (bench.inScript++ === 0) {
        bench.scripts++;
        queueMicrotask(() => {
          bench.largest = Math.max(bench.largest, bench.inScript);
          bench.inScript = 0;
        });
      }
      if (bench.count === 0) bench.firstAt = Date.now();
      if (m.t < bench.next) {
        if (bench.outOfOrder++ === 0) bench.firstBad = 'got ' + m.t + ' after ' + (bench.next - 1);
      }
      bench.next = m.t + 1;
      ++bench.count;
      if (m.t === bench.target - 1) {
        bench.doneAt = Date.now();
        bench.resolve();
      }
    });`);
  program = programPid(driver.dataDir);
  web = webProcesses(program);
});

afterAll(async () => {
  await running?.stop();
});

const arm = (target: number) =>
  running!.session.execute(`
    const bench = window.__liveBench;
    Object.assign(bench, { target: ${target}, count: 0, next: 0, outOfOrder: 0, firstBad: '', firstAt: 0, doneAt: 0,
                           scripts: 0, largest: 0, inScript: 0 });
    bench.done = new Promise((resolve) => { bench.resolve = resolve; });`);

// Resolves with the page's counts once it has seen the armed burst, or after 25 s (under the
// driver's script time-out) with what it has seen by then.
const seen = () =>
  running!.session.executeAsync<{
    count: number;
    outOfOrder: number;
    firstBad: string;
    firstAt: number;
    doneAt: number;
    scripts: number;
    largest: number;
  }>(`
    const done = arguments[arguments.length - 1];
    const bench = window.__liveBench;
    const answer = () => done({ count: bench.count, outOfOrder: bench.outOfOrder, firstBad: bench.firstBad,
                                firstAt: bench.firstAt, doneAt: bench.doneAt, scripts: bench.scripts,
                                largest: Math.max(bench.largest, bench.inScript) });
    const late = setTimeout(answer, 25000);
    bench.done.then(() => { clearTimeout(late); answer(); });`);

async function burst(n: number): Promise<Burst> {
  const { serviceBase } = running!;
  await arm(n);
  const programBefore = stat(program).cpuMs;
  const threadsBefore = threadMs(program);
  const webBefore = web.map(cpuMs);
  const webMainBefore = web.map(mainThreadMs);
  const startedAt = Date.now();
  const reached = await pushLive(serviceBase, pos, n);
  const sentAt = Date.now();
  const page = await seen();
  const programAfter = stat(program).cpuMs;
  const threadsAfter = threadMs(program);
  const webAfter = web.map(cpuMs);
  const webMainAfter = web.map(mainThreadMs);
  return {
    count: page.count,
    outOfOrder: page.outOfOrder,
    firstBad: page.firstBad,
    scripts: page.scripts,
    largest: page.largest,
    wallMs: page.doneAt - startedAt,
    firstMs: page.firstAt - startedAt,
    sentMs: sentAt - startedAt,
    reached,
    programCpuMs: programAfter - programBefore,
    threadCpuMs: new Map([...threadsAfter].map(([name, ms]) => [name, ms - (threadsBefore.get(name) ?? 0)])),
    webCpuMs: webAfter.map((ms, i) => ms - webBefore[i]),
    webMainMs: webMainAfter.map((ms, i) => ms - webMainBefore[i]),
  };
}

it(`delivers ${messages} live messages into the launcher page`, async () => {
  // The page may see the feed open a moment before the service has counted the connection.
  await arm(1);
  expect(await pushLiveWhenConnected(running!.serviceBase, pos)).toBe(1);
  expect((await seen()).count).toBe(1);

  const results: Burst[] = [];
  for (let i = 0; i <= runs; i++) {
    const b = await burst(messages);
    expect(b.reached).toBe(1);
    expect(b.count, 'messages the page saw').toBeGreaterThan(0);
    expect(b.count, 'messages the page saw').toBeLessThanOrEqual(messages);
    expect(b.outOfOrder, `messages out of order (first: ${b.firstBad})`).toBe(0);
    if (i > 0) results.push(b); // the first burst warms up
    await sleep(1000); // let the pages settle
  }

  const perMessage = (ms: number) => `${(ms / messages).toFixed(4)} ms`;
  const wall = results.map((b) => b.wallMs);
  console.log(`${messages} "pos" messages, ${web.length} web content process(es), ${runs} bursts after a warm-up:`);
  console.log(
    `  until the page saw all: median ${median(wall)} ms, ${Math.round((messages * 1000) / median(wall))} messages/s ` +
      `[${wall.join(', ')}] ms`,
  );
  console.log(`  first message in the page: median ${median(results.map((b) => b.firstMs))} ms`);
  console.log(
    `  messages the page saw (the rest replaced by newer ones): median ${median(results.map((b) => b.count))} ` +
      `[${results.map((b) => b.count).join(', ')}]`,
  );
  console.log(
    `  the service done sending: median ${median(results.map((b) => b.sentMs))} ms ` +
      `[${results.map((b) => b.sentMs).join(', ')}]`,
  );
  // Few, full scripts mean events waited for the main loop; many small ones mean it kept up.
  console.log(
    `  scripts that brought them: median ${median(results.map((b) => b.scripts))}, ` +
      `largest ${Math.max(...results.map((b) => b.largest))} messages`,
  );
  const programCpu = results.map((b) => b.programCpuMs);
  console.log(
    `  program process CPU: median ${median(programCpu)} ms, ${perMessage(median(programCpu))} per message ` +
      `[${programCpu.join(', ')}] ms (${tickMs} ms ticks)`,
  );
  // Threads of the program by name, busiest first, as a share of the burst's wall time.
  const names = [...results[0].threadCpuMs.keys()];
  const byThread = names
    .map((name) => ({ name, ms: median(results.map((b) => b.threadCpuMs.get(name) ?? 0)) }))
    .sort((a, b) => b.ms - a.ms)
    .slice(0, 5);
  for (const { name, ms } of byThread) {
    console.log(`    ${name.padEnd(16)} median ${ms.toFixed(0)} ms, ${((100 * ms) / median(wall)).toFixed(0)}% of the wall time`);
  }
  web.forEach((_, i) => {
    const webCpu = results.map((b) => b.webCpuMs[i]);
    const webMain = median(results.map((b) => b.webMainMs[i]));
    console.log(
      `  web content process ${i + 1} CPU: median ${median(webCpu)} ms, ${perMessage(median(webCpu))} per message ` +
        `[${webCpu.join(', ')}] ms; its main thread median ${webMain.toFixed(0)} ms, ` +
        `${((100 * webMain) / median(wall)).toFixed(0)}% of the wall time`,
    );
  });
});
