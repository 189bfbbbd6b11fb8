// Whether the memory a window took for compositing comes back: the real program signed in against
// the fake web service (run under scripts/with-display), the PSS of the launcher's and the
// overlay's web processes
//   1. before any toast;
//   2. after a notification's toast has come and gone;
//   3. after the 3D view of the dino page has shown the largest stand-in model and been left;
//   4. after the launcher is closed (hidden to the tray, or minimised where no tray shows it) and
//      its web process has been renewed, or BENCH_HIDDEN_SECONDS (40) have passed without that;
// printed beside the goal. The launcher's web process is the one started first (its window is
// made first); a renewed one is the web process that is not the overlay's. The driver's session
// ends with the launcher's web process, so nothing after step 4 speaks to the page. A benchmark,
// not a test: it asserts only that the states were reached. Run from web/:
//   ../scripts/with-display npx vitest run --config vitest.bench.config.ts e2e/bench/memory-return.bench.ts
import { cpSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import { openPage, playerMessage, waitForViewer } from '../support/dino';
import { programPid, pushLive, pushLiveWhenConnected, signIn, startAgainstFake } from '../support/fake-service';
import { loadLine, privateMb, settledPssMb, webProcesses } from '../support/processes';

const hiddenSeconds = Number(process.env.BENCH_HIDDEN_SECONDS ?? 40);
const repo = fileURLToPath(new URL('../../..', import.meta.url));
const standIns = path.join(repo, 'tools/dino/stand-ins');
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function largestModel(): string {
  const models = readdirSync(standIns, { recursive: true, encoding: 'utf8' }).filter((f) => f.endsWith('.glb'));
  const largest = models.sort((a, b) => statSync(path.join(standIns, b)).size - statSync(path.join(standIns, a)).size)[0];
  return path.basename(largest, '.glb');
}

interface Row {
  state: string;
  launcher: number;
  overlay: number;
  launcherOwn: number;
  overlayOwn: number;
  goal: string;
  load: string;
}


it('gives back the memory of compositing once the launcher is hidden', async () => {
  const assets = mkdtempSync(path.join(os.tmpdir(), 'orvane-memory-bench-'));
  cpSync(standIns, assets, { recursive: true });
  const running = await startAgainstFake({ serviceArgs: ['--dino-assets', assets] });
  const rows: Row[] = [];
  try {
    const { session, driver, serviceBase } = running;
    await session.waitFor(`document.readyState === 'complete' && document.querySelector('#root h1')`, 60_000);
    await signIn(session);
    await session.waitFor(`[...document.querySelectorAll('[role="status"]')].some((s) => s.textContent === 'Trực tiếp')`, 30_000);
    const program = programPid(driver.dataDir);
    const [launcher, overlay] = webProcesses(program).sort((a, b) => a - b);
    expect(overlay).toBeDefined();
    const row = async (state: string, goal: string, launcherPid = launcher) => {
      const l = await settledPssMb(launcherPid);
      const o = await settledPssMb(overlay);
      rows.push({ state, launcher: l, overlay: o, launcherOwn: privateMb(launcherPid), overlayOwn: privateMb(overlay), goal, load: loadLine() });
      console.log(`${state}: launcher ${l.toFixed(0)} MB, overlay ${o.toFixed(0)} MB [${loadLine()}]`);
    };

    await sleep(5000);
    await row('before any toast', '≤ 300 MB both');

    expect(await pushLive(serviceBase, '{"type":"notify","id":77001,"t":77001,"kind":"admin","title":"Tin thử"}')).toBeGreaterThan(0);
    await session.waitFor(`document.querySelector('[data-sonner-toast]') !== null`, 20_000);
    await session.waitFor(`document.querySelector('[data-sonner-toast]') === null`, 60_000);
    await sleep(3000); // the page lets go of its layers a moment after the last toast
    await row('after a toast', '≤ 350 MB both');

    expect(await pushLiveWhenConnected(serviceBase, playerMessage(largestModel()))).toBeGreaterThan(0);
    await openPage(session, 'Khủng long của tôi');
    await waitForViewer(session, 'ready', 60_000);
    await sleep(3000);
    await openPage(session, 'Trang chủ');
    await session.waitFor(`!document.querySelector('[data-slot="dino-viewer"]')`);
    await sleep(3000);
    await row('after the 3D view', '≤ 350 MB both');

    // Not awaited: the page may lose its process before it answers.
    void session.evaluate(`window.__ORVANE__.invoke('shell:close')`).catch(() => {});
    let renewed: number | undefined;
    for (const until = Date.now() + hiddenSeconds * 1000; Date.now() < until && renewed === undefined; ) {
      await sleep(500);
      renewed = webProcesses(program).find((pid) => pid !== launcher && pid !== overlay);
    }
    if (renewed !== undefined) await sleep(3000); // the page loads in its new process
    const before = rows[0].launcher + rows[0].overlay;
    await row(
      renewed !== undefined ? 'launcher hidden, web process renewed' : `launcher hidden ${hiddenSeconds} s, not renewed`,
      `≤ ${(before * 1.1).toFixed(0)} MB both (before + 10%)`,
      renewed ?? launcher,
    );
  } finally {
    await running.stop().catch(() => {});
    rmSync(assets, { recursive: true, force: true });
  }

  console.log(`\n| state | launcher PSS (private) | overlay PSS (private) | both | goal | load |\n|---|---|---|---|---|---|`);
  for (const r of rows) {
    console.log(
      `| ${r.state} | ${r.launcher.toFixed(0)} (${r.launcherOwn.toFixed(0)}) MB | ${r.overlay.toFixed(0)} (${r.overlayOwn.toFixed(0)}) MB | ` +
        `${(r.launcher + r.overlay).toFixed(0)} MB | ${r.goal} | ${r.load} |`,
    );
  }
}, 300_000);
