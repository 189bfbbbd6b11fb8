// A launcher page that loads again learns every value the host follows, not only later changes:
// signed in with voice connected, the page loaded again shows voice connected on the home page's
// voice card and the friends online, with the fake service held still so that nothing new comes.
// Then the launcher's web process is killed: the driver's session dies with the page it drives,
// so the page the host loads in a new process is read from the window's pixels, its voice badge
// coloured as a live connection's, not grey as "Đang tắt". Also the short version of the resize
// stress (the full run is e2e/bench/resize-stress.bench.ts), run first for that reason.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { programLog, programPid, signIn, startAgainstFake, type AgainstFake } from './support/fake-service';
import { processesBelow, webProcesses } from './support/processes';
import { LARGE, launcherCrashes, launcherWindow, navButton, resizeStress, SMALL } from './support/resize-stress';
import { AT_REST } from './support/layout';
import { capture, writePng, type Capture } from './support/screen';
import { until } from './support/until';

const artifacts =
  process.env.ORVANE_E2E_ARTIFACTS ?? fileURLToPath(new URL('../../build/e2e-artifacts', import.meta.url));
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

let running: AgainstFake;

const voiceCard = `[...document.querySelectorAll('[role="group"]')].find((g) => g.textContent.includes('Voice'))`;

beforeAll(async () => {
  running = await startAgainstFake({ serviceArgs: ['--demo', '--world'] });
  await running.session.waitFor(`document.readyState === 'complete'`, 60_000);
  await signIn(running.session);
  await running.session.waitFor(`[...document.querySelectorAll('[role="status"]')].some((s) => s.textContent === 'Trực tiếp')`, 30_000);
}, 120_000);

afterAll(async () => {
  await running?.stop();
});

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

// The pixels of `box` in a capture, as one flat list of channels.
function pixels(c: Capture, box: Box): number[] {
  const out: number[] = [];
  for (let y = box.y; y < box.y + box.height; y++) for (let x = box.x; x < box.x + box.width; x++) out.push(...c.rgb(x, y));
  return out;
}

// How many pixels in a list have a strong colour: the badge of a live voice connection is green
// ("Đã kết nối") or amber ("Đang kết nối lại"); "Đang tắt", what a page that never learnt the
// state shows, is grey, as is the rest of the card.
function coloured(list: number[]): number {
  let strong = 0;
  for (let i = 0; i < list.length; i += 3) {
    if (Math.max(list[i], list[i + 1], list[i + 2]) - Math.min(list[i], list[i + 1], list[i + 2]) > 50) strong += 1;
  }
  return strong;
}

// The mean difference per channel between two equally sized lists of pixels.
const difference = (a: number[], b: number[]) => a.reduce((sum, v, i) => sum + Math.abs(v - b[i]), 0) / a.length;

it('keeps its web process through rounds of resizing while pages, toasts and the 3D view change', async () => {
  const result = await resizeStress(running, 3);
  expect(result).toMatchObject({ cycles: 3, crashes: 0 });
  // The drawing follows the last size: with compositing switched while a resize was on its way,
  // the page went on painting at the smallest size, the rest of the window one flat colour (at
  // most three distinct channel values, where the page's own drawing has many).
  const window = launcherWindow();
  const beyond = { x: SMALL.width + 100, y: SMALL.height + 50, width: LARGE.width - SMALL.width - 150, height: LARGE.height - SMALL.height - 100 };
  let shot = capture(window);
  for (let i = 0; i < 25 && new Set(pixels(shot, beyond)).size < 20; i++) {
    await sleep(200);
    shot = capture(window);
  }
  mkdirSync(artifacts, { recursive: true });
  writePng(path.join(artifacts, 'resize-stress-after.png'), shot);
  expect(new Set(pixels(shot, beyond)).size, 'the page painted beyond its smallest size').toBeGreaterThanOrEqual(20);
  await running.session.execute(`${navButton('Trang chủ')}.click()`);
}, 300_000);

// The 3D view switches the launcher's compositing on; the page opened after it, once the window
// had been still a moment, switched it off again, and a later resize of that page (scrolled to its
// end) crashed the web process: in the first round of each run. The pauses stand for a player
// looking at each page.
it('keeps its web process through resizes after the 3D view is left', async () => {
  const { session } = running;
  const before = launcherCrashes(running);
  const open = async (page: string) => {
    await session.execute(`${navButton(page)}.click()`);
    await session.waitFor(`document.querySelector('h1')?.textContent === ${JSON.stringify(page)}`);
  };
  for (const [round, size] of [SMALL, LARGE, SMALL, LARGE].entries()) {
    for (const page of ['Khủng long của tôi', 'Clan']) {
      await open(page);
      // Longer than the window must stay still before its compositing may change.
      await sleep(page === 'Clan' ? 3000 : 1500);
      await session.execute(`const s = document.querySelector('[data-page-scroll]'); s.scrollTo({ top: s.scrollHeight, behavior: 'instant' })`);
    }
    // A moment on the last page's end, as a player would, before the resize.
    await sleep(300);
    await running.driver.request('POST', `/session/${session.id}/window/rect`, size);
    await session.waitFor(`Math.abs(innerWidth - ${size.width}) <= 2`, 10_000).catch(async (error) => {
      // A page that stopped answering may have lost its process: the count waits for its log line.
      await until('a crash logged', () => launcherCrashes(running) - before, (n) => n > 0, 10_000).catch(() => {});
      throw new Error(`round ${round}: ${launcherCrashes(running) - before} crash(es) of the launcher's web process`, { cause: error });
    });
  }
  expect(launcherCrashes(running) - before).toBe(0);
  await open('Trang chủ');
}, 180_000);

// The fake service this test started, held still while `during` runs: the voice relay's answers
// change the measured round trip, and each change sends the voice state anew (as the live world
// sends its friends), so held still, the page can learn them only from the host's copies.
async function withServiceStill(during: () => Promise<void>): Promise<void> {
  const service = [...processesBelow(process.pid)].find(([, name]) => name.startsWith('orvane-fake-ser'))?.[0];
  expect(service, 'the fake service this test started').toBeDefined();
  process.kill(service!, 'SIGSTOP');
  try {
    await during();
  } finally {
    process.kill(service!, 'SIGCONT');
  }
}

it('shows voice connected and the friends online on a page loaded again', async () => {
  const { session } = running;
  const friendsCard = `[...document.querySelectorAll('[role="group"]')].find((g) => g.textContent.includes('Bạn bè đang online'))`;
  // "online / all": some of the demo's friends online, and the count the page had before the
  // reload comes back with it.
  const count = `${friendsCard}?.textContent.match(/[1-9][0-9]* \\/ [0-9]+/)?.[0]`;
  await session.waitFor(`${voiceCard}?.textContent.includes('Đã kết nối') && !!${count}`, 30_000);
  await withServiceStill(async () => {
    const before = await session.execute(`return ${count}`);
    expect(before).toMatch(/^[1-9][0-9]* \/ [0-9]+$/);
    await session.execute(`window.__before = true; location.reload()`);
    await session.waitFor(`!window.__before && document.readyState === 'complete' && !!${voiceCard}`, 30_000);
    await session.waitFor(`${voiceCard}?.textContent.includes('Đã kết nối')`, 3000);
    await session.waitFor(`${count} === ${JSON.stringify(before)}`, 3000);
  });
}, 120_000);

it('shows voice connected once its killed web process is replaced', async () => {
  const { session } = running;
  await session.waitFor(`${voiceCard}?.textContent.includes('Đã kết nối')`, 30_000);
  // The badge that says so, in window pixels, once the card has come to rest.
  await session.waitFor(AT_REST);
  const box = (element: string) =>
    session.execute<Box>(`
      const r = (${element}).getBoundingClientRect();
      return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };`);
  // The card, and a little above it: the new page's cards may sit higher, with the server's empty.
  const card = await box(voiceCard);
  const badge = { ...card, y: card.y - 40, height: card.height + 40 };
  // The server's card: the new page, with the service held still, cannot fill it.
  const server = await box(`[...document.querySelectorAll('[role="group"]')].find((g) => g.textContent.includes('Người chơi online'))`);
  expect(badge.width * badge.height).toBeGreaterThan(100);
  const window = launcherWindow();
  // Read from the window once the resting card has been painted there.
  let shot = capture(window);
  const live = await until('the voice badge painted in the window', () => coloured(pixels((shot = capture(window)), badge)), (n) => n > 50, 10_000).catch(() => coloured(pixels(shot, badge)));
  mkdirSync(artifacts, { recursive: true });
  writePng(path.join(artifacts, 'reload-values-before.png'), shot);
  expect(live).toBeGreaterThan(50);

  // Held still for less than the voice connection's idle limit (10 s), after which the host
  // reports it reconnecting of its own accord.
  await withServiceStill(() => killAndRead(badge, live, server, shot));
}, 120_000);

async function killAndRead(badge: Box, live: number, server: Box, shot: Capture): Promise<void> {
  const { driver } = running;
  const window = launcherWindow();
  const program = programPid(driver.dataDir);
  const lost = (label: string) =>
    programLog(driver.dataDir).includes(`the web process of window ${label} crashed; loading its page again`);
  // The launcher's process is the one whose loss the log names for window main.
  for (const pid of webProcesses(program)) {
    process.kill(pid, 'SIGKILL');
    for (let i = 0; i < 100 && !lost('main'); i++) await sleep(50);
    if (lost('main')) break;
  }
  expect(lost('main')).toBe(true);

  // Read only what the new process drew: the window shows the lost page's last frame until the new
  // page paints, which shows the server's card empty (the service cannot answer it).
  const served = pixels(shot, server);
  let after = shot;
  for (let i = 0; i < 150 && difference(pixels(after, server), served) < 6; i++) {
    await sleep(200);
    after = capture(window);
  }
  expect(difference(pixels(after, server), served), 'the new page painted').toBeGreaterThanOrEqual(6);


  // No voice event comes meanwhile: the new page shows a live voice state only if the host sent
  // it the current one.
  let seen = 0;
  for (let i = 0; i < 10 && seen < live / 3; i++) {
    after = capture(window);
    seen = coloured(pixels(after, badge));
    if (seen < live / 3) await sleep(200);
  }
  writePng(path.join(artifacts, 'reload-values-after.png'), after);
  expect(seen, 'the voice badge shows a live state').toBeGreaterThanOrEqual(live / 3);
}
