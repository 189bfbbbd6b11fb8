// A million kill messages into the signed-in program, as it ships (run under
// scripts/with-display): the program against the fake web service, which sends them back to back
// on the live socket in pushes of 100,000. Prints each web process's memory before the flood, at
// its highest meanwhile and 20 s after the last push, the program's own process beside them,
// and the longest the launcher took to answer meanwhile, with the aims: every web process within
// 200 MB of its start, every answer within a second. BENCH_KILLS sets how many (1,000,000 by
// default). A benchmark, not a test: it asserts only that the newest kill reached the page.
import { expect, it } from 'vitest';
import { programPid, pushLive, signIn, slowestAnswer, startAgainstFake } from '../support/fake-service';
import { loadLine, pssMb, webPss, webPssLine } from '../support/processes';

const count = Number(process.env.BENCH_KILLS ?? 1_000_000);
const perPush = 100_000;
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
// Every "__SEQ__" becomes the copy's index; the push's number in front keeps ids distinct.
const kill = (push: number) =>
  JSON.stringify({ type: 'kill', id: `k${push}-__SEQ__`, t: 1, cause: 'fall', victim: { kind: 'ai' } });

it(`floods the program with ${count} kill messages`, async () => {
  const running = await startAgainstFake();
  try {
    const { session, driver, serviceBase } = running;
    await session.waitFor(`document.readyState === 'complete'`, 60_000);
    await signIn(session);
    await sleep(10_000);
    const program = programPid(driver.dataDir);
    const start = new Map(webPss(program).map((p) => [p.label, p.pss]));
    const hostStart = pssMb(program);
    console.log(`before (${loadLine()}): main ${hostStart.toFixed(0)} MB, ${webPssLine(program)}`);
    await session.execute(`
      window.__lastKill = null;
      window.__ORVANE__.listen('live://msg', (m) => { if (m && m.type === 'kill') window.__lastKill = m.id; });`);

    const peak = new Map(start);
    let hostPeak = hostStart;
    let flooding = true;
    const watch = (async () => {
      while (flooding) {
        for (const p of webPss(program)) peak.set(p.label, Math.max(peak.get(p.label) ?? 0, p.pss));
        hostPeak = Math.max(hostPeak, pssMb(program));
        await sleep(250);
      }
    })();
    const pushedAt = performance.now();
    const pushes = Math.ceil(count / perPush);
    const push = (async () => {
      for (let i = 0; i < pushes; i++) await pushLive(serviceBase, kill(i), Math.min(perPush, count - i * perPush));
    })();
    const last = `k${pushes - 1}-${count - (pushes - 1) * perPush - 1}`;
    const arrived = push.then(() => session.waitFor(`window.__lastKill === ${JSON.stringify(last)}`, 120_000));
    const slowest = await slowestAnswer(session, arrived, 1000);
    const took = (performance.now() - pushedAt) / 1000;
    flooding = false;
    await watch;
    await sleep(20_000);
    const end = webPss(program);
    const hostEnd = pssMb(program);

    const lines = end.map((p) => {
      const s = start.get(p.label) ?? 0;
      const top = peak.get(p.label) ?? p.pss;
      const grew = top - s;
      return (
        `  ${p.label}: ${s.toFixed(0)} MB at the start, ${top.toFixed(0)} MB at most (+${grew.toFixed(0)}, ` +
        `${grew <= 200 ? 'within' : 'above'} the 200 MB aim), ${p.pss.toFixed(0)} MB 20 s after`
      );
    });
    console.log(
      `${count} kill messages (${loadLine()}), the newest on the page ${took.toFixed(0)} s after the first push; ` +
        `slowest page answer ${slowest.toFixed(0)} ms (${slowest <= 1000 ? 'within' : 'above'} a second)\n` +
        `  main: ${hostStart.toFixed(0)} MB at the start, ${hostPeak.toFixed(0)} MB at most, ${hostEnd.toFixed(0)} MB 20 s after\n` +
        lines.join('\n'),
    );
    expect(await session.execute(`return window.__lastKill`)).toBe(last);
  } finally {
    await running.stop();
  }
}, 600_000);
