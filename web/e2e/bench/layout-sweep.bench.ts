// A sweep of the screens a player reads, in the real program with the fake web service's demo
// world: every launcher page at 900 x 600, 1100 x 720 and 1600 x 1000, and the overlay over the
// stand-in game at 1280 x 720 and 1920 x 1080 with the menu open on each panel, the big map, a
// shared card, a battle and a stack of toasts. Each screen is kept as a screenshot in
// build/e2e-artifacts (sweep-*.png) and checked from the page's own element rectangles: no two
// texts on each other, no text under a box of a higher layer, no text cut short. The 1920 x 1080
// game and its window frame need a larger screen than the usual test display's:
//   ORVANE_SCREEN=2000x1200 ../scripts/with-display npx vitest run --config vitest.bench.config.ts e2e/bench/layout-sweep.bench.ts
import { execFileSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pushLive, signIn, startAgainstFake, startGameUnderOverlay, type AgainstFake } from '../support/fake-service';
import { layoutProblems } from '../support/layout';
import type { Session } from '../support/webdriver';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? path.join(repo, 'build/e2e-artifacts');
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const x = (command: string, ...args: string[]) => execFileSync(command, args, { encoding: 'utf8' }).trim();

const LAUNCHER_PAGES = ['Trang chủ', 'Khủng long của tôi', 'Thẻ hồ sơ', 'Nhiệm vụ', 'Clan', 'Overlay', 'Voice', 'Tài khoản', 'Cài đặt'];
const LAUNCHER_SIZES: [number, number][] = [
  [900, 600],
  [1100, 720],
  [1600, 1000],
];
const PANELS = ['Khủng long của tôi', 'HUD', 'Garage', 'Chỉnh skin', 'Kill feed', 'Voice', 'Hiển thị'];
const slug = (text: string) =>
  text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/đ/g, 'd')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-');

describe('the layout sweep', () => {
  let running: AgainstFake;
  let session: Session;
  let game: ChildProcess | undefined;
  let gameWindow = '';
  let mainHandle = '';
  let overlayHandle = '';
  const problems: string[] = [];

  const windowRequest = (handle: string) => running.driver.request('POST', `/session/${session.id}/window`, { handle });
  const invoke = (cmd: string, args: object = {}) => session.evaluate(`window.__ORVANE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
  const live = (message: object) => pushLive(running.serviceBase, JSON.stringify({ t: Date.now(), ...message }));
  const clickButton = (label: string, within = 'document') =>
    session.execute<boolean>(
      `const b = [...${within}.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === arguments[0] || b.getAttribute('title') === arguments[0] || b.textContent.trim() === arguments[0]);
       if (b) b.click();
       return !!b;`,
      label,
    );

  /** Keeps a screenshot of the screen and records what the layout check finds on it. */
  const sweep = async (name: string) => {
    await session.evaluate('document.fonts.ready');
    await sleep(400);
    writeFileSync(path.join(artifacts, `sweep-${name}.png`), await session.screenshot());
    const found = await layoutProblems(session);
    for (const o of found.overlaps) problems.push(`${name}: ${o}`);
    for (const c of found.cut) problems.push(`${name}: cut ${c}`);
  };

  beforeAll(async () => {
    mkdirSync(artifacts, { recursive: true });
    running = await startAgainstFake({ serviceArgs: ['--demo', '--world'] });
    session = running.session;
    await signIn(session);
    await session.waitFor(`[...document.querySelectorAll('[role="status"]')].some((s) => s.textContent === 'Trực tiếp')`, 20_000);
    mainHandle = await running.driver.request<string>('GET', `/session/${session.id}/window`);
  }, 120_000);

  afterAll(async () => {
    if (game?.pid) process.kill(game.pid, 'SIGTERM');
    await running?.stop();
  });

  it('lays out every launcher page at three window sizes', async () => {
    for (const [width, height] of LAUNCHER_SIZES) {
      await running.driver.request('POST', `/session/${session.id}/window/rect`, { width, height });
      await session.waitFor(`Math.abs(innerWidth - ${width}) <= 2 && Math.abs(innerHeight - ${height}) <= 40`, 10_000);
      for (const page of LAUNCHER_PAGES) {
        expect(await clickButton(page, 'document'), page).toBe(true);
        await session.waitFor(`document.querySelector('h1')?.textContent === ${JSON.stringify(page)}`);
        // Each page opens at its top, whatever the one before was scrolled to.
        expect(await session.execute<number>(`return document.querySelector('[data-page-scroll]').scrollTop`)).toBe(0);
        await sleep(600);
        await sweep(`launcher-${slug(page)}-${width}x${height}`);
        // Scrolled to its end, a long page is read there too.
        await session.execute(`const s = document.querySelector('[data-page-scroll]'); s.scrollTop = s.scrollHeight`);
      }
    }
    expect(problems).toEqual([]);
  }, 300_000);

  it.each([
    [1280, 720],
    [1920, 1080],
  ])('lays out the overlay over a %i x %i game', async (width, height) => {
    problems.length = 0;
    if (!game) {
      game = await startGameUnderOverlay(`${width}x${height}+0+0`);
      gameWindow = x('xdotool', 'search', '--name', '^The Isle$').split('\n')[0];
      const handles = await running.driver.request<string[]>('GET', `/session/${session.id}/window/handles`);
      overlayHandle = handles.find((h) => h !== mainHandle)!;
      await windowRequest(overlayHandle);
    } else {
      x('xdotool', 'windowsize', '--sync', gameWindow, String(width), String(height));
    }
    await session.waitFor(`innerWidth === ${width} && innerHeight === ${height}`, 15_000);
    const settings = ((await invoke('get_settings')) as { value: { hotkeys: { cardOpen: string } } }).value;

    // The menu on each panel, one at a time.
    await invoke('set_overlay_menu', { on: true });
    await session.waitFor(`document.querySelector('nav[aria-label="Menu overlay"]')?.getAttribute('aria-hidden') === 'false'`);
    for (const panel of PANELS) {
      expect(await clickButton(panel, `document.querySelector('nav[aria-label="Menu overlay"]')`), panel).toBe(true);
      await session.waitFor(`document.querySelector('section[aria-label=${JSON.stringify(panel)}][data-shown="true"]')`, 15_000);
      await sleep(500);
      await sweep(`overlay-${width}x${height}-menu-${slug(panel)}`);
      // Closed by its own button: the bar's button would open it again in the detail layout.
      await clickButton(`Đóng ${panel}`);
      await session.waitFor(`!document.querySelector('section[aria-label=${JSON.stringify(panel)}][data-shown="true"]')`, 15_000);
    }
    await invoke('set_overlay_menu', { on: false });

    // The big map.
    await invoke('set_overlay_bigmap', { on: true });
    await session.waitFor(`document.querySelector('[data-layer="bigMap"] canvas')`);
    await sleep(800);
    await sweep(`overlay-${width}x${height}-bigmap`);
    await invoke('set_overlay_bigmap', { on: false });

    // A battle, two shared cards as stacked toasts, then the newer card opened over the menu.
    const now = Date.now();
    await live({ type: 'battle', id: `sweep-${width}`, phase: 'summon', summonAt: now + 60_000, teams: [] });
    for (const [id, name] of [
      [`c1-${width}`, 'Lan Anh'],
      [`c2-${width}`, 'Quốc Bảo'],
    ]) {
      await live({ type: 'card', shareId: id, expiresAt: Date.now() + 60_000, from: { name, class: 'Tenontosaurus', growth: 0.6 }, card: { birth: '', team: '', motto: '', avatar: 'dino' } });
    }
    await session.waitFor(`document.querySelectorAll('[data-sonner-toast]').length >= 2`, 10_000);
    await sleep(600);
    await sweep(`overlay-${width}x${height}-battle-toasts`);
    x('xdotool', 'key', '--window', gameWindow, settings.hotkeys.cardOpen);
    await session.waitFor(`document.querySelector('[role="dialog"][aria-label="Thẻ hồ sơ được chia sẻ"]')`, 10_000);
    await invoke('set_overlay_menu', { on: true });
    await clickButton('Hiển thị', `document.querySelector('nav[aria-label="Menu overlay"]')`);
    await sleep(800);
    await sweep(`overlay-${width}x${height}-card-over-menu`);
    // The card stands over the panel: its "Kết bạn" is what a click there reaches.
    const friendButton = await session.execute<boolean>(
      `const b = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.includes('Kết bạn'));
       if (!b) return false;
       const r = b.getBoundingClientRect();
       return b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));`,
    );
    expect(friendButton).toBe(true);
    await clickButton('Đóng', `document.querySelector('[role="dialog"][aria-label="Thẻ hồ sơ được chia sẻ"]')`);
    await invoke('set_overlay_menu', { on: false });
    expect(problems).toEqual([]);
  }, 300_000);
});
