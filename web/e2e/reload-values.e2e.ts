// A launcher page that loads again after its web process died learns every value the host
// follows, not only later changes: signed in, voice connected, on the home page's voice card.
// Also the short version of the resize stress (the full run is e2e/bench/resize-stress.bench.ts).
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { programPid, signIn, startAgainstFake, type AgainstFake } from './support/fake-service';
import { webProcesses } from './support/processes';
import { launcherLog, resizeStress } from './support/resize-stress';
import type { Session } from './support/webdriver';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

let running: AgainstFake;

const voiceCard = `[...document.querySelectorAll('[role="group"]')].find((g) => g.textContent.includes('Voice'))?.textContent ?? ''`;

beforeAll(async () => {
  running = await startAgainstFake({ serviceArgs: ['--demo', '--world'] });
  await running.session.waitFor(`document.readyState === 'complete'`, 60_000);
  await signIn(running.session);
  await running.session.waitFor(`[...document.querySelectorAll('[role="status"]')].some((s) => s.textContent === 'Trực tiếp')`, 30_000);
}, 120_000);

afterAll(async () => {
  await running?.stop();
});

// The driver's page after the launcher's web process was replaced: the same browsing context
// once it answers again, or the window the driver now lists.
async function pageAgain(session: Session): Promise<void> {
  for (let i = 0; i < 300; i++) {
    try {
      if (await session.execute<boolean>(`return document.readyState === 'complete' && !!window.__ORVANE__`)) return;
    } catch {
      const handles = await running.driver.request<string[]>('GET', `/session/${session.id}/window/handles`).catch(() => []);
      if (handles.length > 0) {
        await running.driver.request('POST', `/session/${session.id}/window`, { handle: handles[0] }).catch(() => {});
      }
    }
    await sleep(100);
  }
  throw new Error('the launcher page did not come back');
}

it('shows voice connected and the player signed in after the web process is killed', async () => {
  const { session } = running;
  await session.waitFor(`${voiceCard}.includes('Đã kết nối')`, 30_000);
  // The launcher's window is made at start-up, the overlay's later: its web process is the older.
  const launcherProcess = webProcesses(programPid(running.driver.dataDir)).sort((a, b) => startTime(a) - startTime(b))[0];
  process.kill(launcherProcess, 'SIGKILL');
  await pageAgain(session);
  expect(launcherLog(running)).toContain('the web process of window main crashed; loading its page again');
  // No voice event comes by itself: voice stays connected, so the card shows it only if the host
  // sent the current state to the new page.
  await session.waitFor(`${voiceCard}.includes('Đã kết nối')`, 15_000);
  await session.waitFor(`document.querySelector('[aria-label^="Thông báo"]') !== null`, 15_000);
}, 120_000);

it('keeps its web process through rounds of resizing while pages, toasts and the 3D view change', async () => {
  const result = await resizeStress(running, 3);
  expect(result).toMatchObject({ cycles: 3, crashes: 0 });
}, 300_000);

// When a process started, in clock ticks since boot.
function startTime(pid: number): number {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(text.slice(text.lastIndexOf(')') + 2).split(' ')[19]);
}
