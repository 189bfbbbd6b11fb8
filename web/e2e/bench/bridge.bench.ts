// Start-up to first paint and the page-to-host command round trip. The first paint is set beside
// tools/blank-webview painting a small page of the same kind (a dark ground, a heading, a line of
// text) in a window of the launcher's size, from the same run: the floor of any WebKitGTK program.
import path from 'node:path';
import { expect, it } from 'vitest';
import { buildTool, startWithFirstLine, stop } from '../support/fake-service';
import { Driver, type Session } from '../support/webdriver';

const runs = Number(process.env.BENCH_RUNS ?? 5);

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

// Milliseconds from asking the driver for a session (which starts the browser) to the page's
// first contentful paint.
async function startToFirstPaint(start: (d: Driver) => Promise<Session>): Promise<number> {
  const driver = await Driver.start();
  try {
    const before = Date.now();
    const session = await start(driver);
    await session.waitFor(`performance.getEntriesByName('first-contentful-paint').length > 0`, 20_000);
    const paintedAt = await session.execute<number>(
      `return performance.timeOrigin + performance.getEntriesByName('first-contentful-paint')[0].startTime`,
    );
    await session.close().catch(() => {});
    return paintedAt - before;
  } finally {
    await driver.stop();
  }
}

// Milliseconds from starting the blank view to its page's first contentful paint.
async function blankToFirstPaint(): Promise<number> {
  const program = path.join(buildTool('blank-webview'), 'orvane-blank-webview');
  const before = Date.now();
  const started = await startWithFirstLine(program, ['--paint']);
  try {
    return Number(started.line.split(' ')[1]) - before;
  } finally {
    await stop(started.child);
  }
}

it('start-up to first paint', async () => {
  const ours: number[] = [];
  const blank: number[] = [];
  for (let i = 0; i < runs; i++) {
    ours.push(await startToFirstPaint((d) => d.newSession()));
    blank.push(await blankToFirstPaint());
  }
  console.log(`first paint: program median ${median(ours)} ms [${ours.join(', ')}]`);
  console.log(`first paint: blank-webview median ${median(blank)} ms [${blank.join(', ')}]`);
  console.log(`first paint: program / blank-webview ${(median(ours) / median(blank)).toFixed(2)}x`);
  expect(ours.length).toBe(runs);
});

it('command round trip', async () => {
  const driver = await Driver.start();
  try {
    const session = await driver.newSession();
    await session.waitFor(`document.readyState === 'complete'`);
    const timing = (await session.evaluate<{ sync: number; shell: number; floor: number }>(`(async () => {
      const invoke = window.__ORVANE__.invoke;
      // The page's clock is coarse, so time batches of 100 calls: the median batch over ten
      // batches (1,000 calls) gives the per-call figure.
      const med = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
      const time = async (fn) => {
        const batches = [];
        for (let b = 0; b < 10; b++) {
          const t = performance.now();
          for (let i = 0; i < 100; i++) await fn();
          batches.push((performance.now() - t) / 100);
        }
        return med(batches);
      };
      const channel = new MessageChannel();
      channel.port1.onmessage = (e) => channel.port1.postMessage(e.data);
      const echo = () => new Promise((resolve) => { channel.port2.onmessage = resolve; channel.port2.postMessage(1); });
      return {
        sync: await time(() => invoke('live_status')),
        shell: await time(() => invoke('shell:is_visible')),
        floor: await time(echo),
      };
    })()`)) as { ok: true; value: { sync: number; shell: number; floor: number } };
    console.log(`round trip, median of ten batches of 100: live_status ${timing.value.sync.toFixed(3)} ms, ` +
      `shell:is_visible ${timing.value.shell.toFixed(3)} ms, MessageChannel echo ${timing.value.floor.toFixed(3)} ms`);
    await session.close().catch(() => {});
  } finally {
    await driver.stop();
  }
});
