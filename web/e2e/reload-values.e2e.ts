// A launcher page that loads again learns every value the host follows, not only later changes:
// signed in, voice connected, on the home page's voice card.
// Also the short version of the resize stress (the full run is e2e/bench/resize-stress.bench.ts).
import { afterAll, beforeAll, expect, it } from 'vitest';
import { signIn, startAgainstFake, type AgainstFake } from './support/fake-service';
import { resizeStress } from './support/resize-stress';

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

it('shows voice connected and the player signed in on a page loaded again', async () => {
  const { session } = running;
  await session.waitFor(`${voiceCard}.includes('Đã kết nối')`, 30_000);
  // The driver loses a page whose web process is killed, so the page is loaded again in place: the
  // host treats both alike (the page starts empty and finishes loading once more).
  await session.execute(`location.reload()`);
  await session.waitFor(`document.readyState === 'complete' && !!window.__ORVANE__`, 30_000);
  // No voice event comes by itself: voice stays connected, so the card shows it only if the host
  // sent the current state to the new page.
  await session.waitFor(`${voiceCard}.includes('Đã kết nối')`, 15_000);
  await session.waitFor(`document.querySelector('[aria-label^="Thông báo"]') !== null`, 15_000);
}, 120_000);

it('keeps its web process through rounds of resizing while pages, toasts and the 3D view change', async () => {
  const result = await resizeStress(running, 3);
  expect(result).toMatchObject({ cycles: 3, crashes: 0 });
}, 300_000);

