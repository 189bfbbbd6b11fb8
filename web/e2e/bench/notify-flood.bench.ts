// 1,000 distinct notifications into the signed-in launcher, as the program ships (run under
// scripts/with-display): the program against the fake web service, which sends them back to back
// on the live socket. Prints the launcher's web process (the first one started) before the
// flood, at its highest meanwhile and once the last toast has gone, the toasts standing at
// their most, and the longest the page took to answer meanwhile, with the aims beside them:
// within 50 MB of the start once the toasts have gone, every answer within a second.
// BENCH_NOTIFY sets how many (1,000 by default), BENCH_ROUNDS how many floods one after the other
// (1 by default: more show whether what a flood leaves behind adds up). A benchmark, not a test: it asserts only that
// the toasts went.
import { expect, it } from 'vitest';
import { programPid, pushLive, signIn, slowestAnswer, startAgainstFake } from '../support/fake-service';
import { loadLine, webPss, webPssLine } from '../support/processes';

const count = Number(process.env.BENCH_NOTIFY ?? 1000);
const rounds = Number(process.env.BENCH_ROUNDS ?? 1);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
// Every "__SEQ__" becomes the copy's index; the round's two digits in front keep ids distinct.
const notify = (round: number) =>
  `{"type":"notify","id":${10 + round}__SEQ__,"t":__SEQ__,"kind":"admin","title":"Tin ${round}-__SEQ__"}`;
const launcher = (program: number) => webPss(program)[0] ?? { pss: 0, own: 0 };

it(`floods the launcher with ${count} notifications, ${rounds} time(s)`, async () => {
  const running = await startAgainstFake();
  try {
    const { session, driver, serviceBase } = running;
    await session.waitFor(`document.readyState === 'complete'`, 60_000);
    await signIn(session);
    await sleep(10_000);
    const program = programPid(driver.dataDir);
    const start = launcher(program);
    console.log(`before (${loadLine()}): ${webPssLine(program)}`);
    const toastsNow = async () => {
      const standing = await session.evaluate<number>(`document.querySelectorAll('[data-sonner-toast]').length`);
      return standing.ok ? standing.value : 0;
    };

    for (let round = 0; round < rounds; round++) {
      // The highest PSS and the most toasts standing, sampled while the flood runs and the toasts go.
      let peak = launcher(program).pss;
      let mostToasts = 0;
      let flooding = true;
      const watch = (async () => {
        while (flooding) {
          peak = Math.max(peak, launcher(program).pss);
          mostToasts = Math.max(mostToasts, await toastsNow());
          await sleep(250);
        }
      })();
      const pushedAt = performance.now();
      const push = pushLive(serviceBase, notify(round), count);
      // Answers are timed until the toasts have come and the last of them has gone.
      const toastsGone = push.then(async () => {
        const until = Date.now() + 60_000;
        while ((await toastsNow()) === 0 && Date.now() < until) await sleep(100);
        while ((await toastsNow()) > 0) await sleep(250);
      });
      const slowest = await slowestAnswer(session, toastsGone, 1000);
      const goneAfter = (performance.now() - pushedAt) / 1000;
      flooding = false;
      await watch;
      await sleep(5000);
      const end = launcher(program);
      expect(await toastsNow()).toBe(0);

      const grew = end.pss - start.pss;
      console.log(
        `flood ${round + 1}, ${count} notify (${loadLine()}): launcher web PSS ${start.pss.toFixed(0)} MB at the start, ` +
          `${peak.toFixed(0)} MB at most, ${end.pss.toFixed(0)} MB 5 s after the last toast went ` +
          `(${goneAfter.toFixed(0)} s after the push): ${grew >= 0 ? '+' : ''}${grew.toFixed(0)} MB ` +
          `(${grew <= 50 ? 'within' : 'above'} the 50 MB aim; private memory ${start.own.toFixed(0)} -> ${end.own.toFixed(0)} MB); ` +
          `toasts standing at most ${mostToasts}; slowest page answer ${slowest.toFixed(0)} ms ` +
          `(${slowest <= 1000 ? 'within' : 'above'} a second)\n  web processes: ${webPssLine(program)}`,
      );
    }
  } finally {
    await running.stop();
  }
}, 120_000 * rounds + 60_000);
