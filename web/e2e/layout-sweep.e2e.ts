// A sweep of the screens a player reads, in the real program with the fake web service's demo
// world: every launcher page at 900 x 600, 1100 x 720 and 1600 x 1000, and the overlay over the
// stand-in game at 1280 x 720, 1920 x 1080 and 800 x 1000 (a half-screen tile) with the menu open
// on each panel, the big map, a battle with a stack of shared cards as toasts, and a card opened
// over the menu. Each screen is kept as a screenshot in build/e2e-artifacts (sweep-*.png) and
// checked from the page's own element rectangles: no two texts on each other unless the page
// stacks one over the other, no text cut short. The test fails listing every problem by screen,
// size and element.
// The 1920 x 1080 game and its window frame need a larger screen than the usual test display's:
// the test runs on a display of its own.
import { execFileSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { programLog, pushLive, signIn, startAgainstFake, startGameUnderOverlay, startWithFirstLine, stop, type AgainstFake } from './support/fake-service';
import { layoutProblems, UNDER_WAY, type LayoutChecks } from './support/layout';
import type { Session } from './support/webdriver';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? path.join(repo, 'build/e2e-artifacts');
const x = (command: string, ...args: string[]) => execFileSync(command, args, { encoding: 'utf8' }).trim();

const LAUNCHER_PAGES = ['Trang chủ', 'Khủng long của tôi', 'Thẻ hồ sơ', 'Nhiệm vụ', 'Clan', 'Overlay', 'Voice', 'Tài khoản', 'Cài đặt'];
const LAUNCHER_SIZES: [number, number][] = [
  [900, 600],
  [1100, 720],
  [1600, 1000],
];
// The last is a game in a half-screen tile, as a tiling window manager puts it beside another
// window on a 1600 px wide screen: narrower than its height.
const GAME_SIZES: [number, number][] = [
  [1280, 720],
  [1920, 1080],
  [800, 1000],
];
const PANELS = ['Khủng long của tôi', 'HUD', 'Garage', 'Chỉnh skin', 'Kill feed', 'Voice', 'Hiển thị'];
const SIDEBAR_WHOLE: LayoutChecks = { whole: ['[data-sidebar]'], covers: ['[data-more-below]'] };
// With the menu open, its bar stands over the game: no block's text under it, and the centred
// panel keeps off the blocks.
const MENU_CLEAR: LayoutChecks = { covers: ['nav[aria-label="Menu overlay"]'], apart: [['[data-detail-frame]', '[data-block]']] };
const slug = (text: string) =>
  text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/đ/g, 'd')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-');

// The part of a screen in view (the page, the opened panel, the big map, the card or the toasts)
// is still when the fonts and its pictures are loaded, no placeholder waits for data, none of its
// animations is under way (a repeating one, a spinner or a glow, never ends; a countdown's tick
// elsewhere comes every second) and each of its text boxes, and each box its checks weigh (the
// blocks an open panel keeps clear of, the menu bar), is within a few pixels of where it was at the
// previous look: live figures (a distance, a clock) change their width now and then. Returns what
// still moves, nothing once it is still.
const MOVING = `return ((scope, others) => {
  const part = document.querySelector(scope);
  if (!part) return ['no ' + scope];
  const moving = document.getAnimations()
    .filter(${UNDER_WAY})
    .filter((a) => { const t = a.effect?.target; return t && (part.contains(t) || t.contains(part)); })
    .map((a) => 'animation ' + (a.animationName ?? a.transitionProperty ?? '') + ' on ' + (a.effect.target.outerHTML ?? '').slice(0, 100));
  if (document.fonts.status !== 'loaded') moving.push('fonts');
  for (const i of part.querySelectorAll('img')) if (!i.complete) moving.push('picture ' + i.src.slice(-60));
  // Pictures drawn as a box's background load unseen by the page: each is loaded once more here.
  const backgrounds = (window.__sweepBackgrounds ??= new Map());
  for (const e of [part, ...part.querySelectorAll('*')]) {
    for (const [, url] of getComputedStyle(e).backgroundImage.matchAll(/url\\("?([^")]+)"?\\)/g)) {
      if (!backgrounds.has(url)) { const i = new Image(); i.src = url; backgrounds.set(url, i); }
      if (!backgrounds.get(url).complete) moving.push('picture ' + url.slice(-60));
    }
  }
  if (part.querySelector('.skeleton')) moving.push('a placeholder');
  const at = new Map();
  for (const e of part.querySelectorAll('h1, h2, h3, p, span, button, label, li')) at.set(e, e.getBoundingClientRect());
  // The boxes the checks weigh against each other, wherever they stand: a block that keeps clear of
  // an opening panel moves after the panel's own content is still.
  for (const selector of others) for (const e of document.querySelectorAll(selector)) at.set(e, e.getBoundingClientRect());
  const before = window.__sweepAt;
  window.__sweepAt = at;
  const near = (a, b) => Math.abs(a.left - b.left) <= 3 && Math.abs(a.top - b.top) <= 3 && Math.abs(a.right - b.right) <= 3 && Math.abs(a.bottom - b.bottom) <= 3;
  if (!before) moving.push('first look');
  else for (const [e, r] of at) if (!before.has(e) || !near(before.get(e), r)) { moving.push('box "' + e.textContent.slice(0, 30) + '" moved'); break; }
  return moving;
})(arguments[0], arguments[1])`;

// The web engine's page process crashes now and then in the middle of a sweep (a fault inside
// WebKitGTK: the kernel logs a segfault or a trap in libwebkit2gtk; seen about once in eight sweeps
// on an idle machine). The program logs it and loads its page again on its own (the recovery test
// checks that), but the driver's session goes with the crashed page. Each half therefore runs on a
// program of its own, and a half cut short while the program logged such a crash is swept once more
// from its start on a new program; any other failure, or a second crash, fails it.
const engineCrashes = (dataDir: string) =>
  programLog(dataDir)
    .split('\n')
    .filter((l) => / the web process of window \S+ crashed; /.test(l));

describe('the layout sweep', () => {
  let display: ChildProcess | undefined;
  let savedDisplay: string | undefined;
  let running: AgainstFake | undefined;
  let session: Session;
  let game: ChildProcess | undefined;
  let mainHandle = '';

  const driver = () => running!.driver;
  const invoke = (cmd: string, args: object = {}) => session.evaluate(`window.__ORVANE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
  const live = (message: object) => pushLive(running!.serviceBase, JSON.stringify({ t: Date.now(), ...message }));
  const clickButton = (label: string, within = 'document') =>
    session.execute<boolean>(
      `const b = [...${within}.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === arguments[0] || b.getAttribute('title') === arguments[0] || b.textContent.trim() === arguments[0]);
       if (b) b.click();
       return !!b;`,
      label,
    );

  /** Keeps a screenshot of the still screen and returns what the layout check finds on it. */
  const sweep = async (name: string, scope: string, checks: LayoutChecks = {}): Promise<string[]> => {
    const until = Date.now() + 30_000;
    await session.execute('window.__sweepAt = undefined');
    let moving: string[] = [];
    do {
      moving = await session.execute<string[]>(MOVING, scope, [...(checks.apart ?? []).flat(), ...(checks.covers ?? [])]);
      if (moving.length > 0) await new Promise((resolve) => setTimeout(resolve, 100));
    } while (moving.length > 0 && Date.now() < until);
    if (moving.length > 0) throw new Error(`${name} did not come to rest: ${moving.join('; ')}`);
    const found = await layoutProblems(session, checks);
    writeFileSync(path.join(artifacts, `sweep-${name}.png`), await session.screenshot());
    return [...found.overlaps.map((o) => `${name}: ${o}`), ...found.cut.map((c) => `${name}: cut ${c}`), ...found.covered.map((c) => `${name}: ${c}`)];
  };

  const startProgram = async () => {
    running = await startAgainstFake({ serviceArgs: ['--demo', '--world'] });
    session = running.session;
    await signIn(session);
    await session.waitFor(`[...document.querySelectorAll('[role="status"]')].some((s) => s.textContent === 'Trực tiếp')`, 20_000);
    mainHandle = await driver().request<string>('GET', `/session/${session.id}/window`);
  };
  const stopProgram = async () => {
    await stop(game);
    game = undefined;
    await running?.stop();
    running = undefined;
  };
  /** Runs one half of the sweep on a new program: once more on another after an engine crash. */
  const sweepHalf = async (half: () => Promise<string[]>): Promise<string[]> => {
    for (let attempt = 1; ; attempt++) {
      await startProgram();
      try {
        return await half();
      } catch (e) {
        // The driver can learn of the crash a moment before the program logs it.
        let crashes = engineCrashes(driver().dataDir);
        for (const end = Date.now() + 5000; crashes.length === 0 && Date.now() < end; crashes = engineCrashes(driver().dataDir)) {
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
        if (attempt > 1 || crashes.length === 0) throw e;
        console.warn(`sweeping this half again on a new program: it stopped on "${String(e).slice(0, 160)}" after the program logged\n${crashes.join('\n')}`);
      } finally {
        await stopProgram();
      }
    }
  };

  beforeAll(async () => {
    mkdirSync(artifacts, { recursive: true });
    const shown = await startWithFirstLine('env', ['ORVANE_SCREEN=2000x1200', path.join(repo, 'scripts/with-display'), 'sh', '-c', 'echo "$DISPLAY"; read -r _']);
    display = shown.child;
    savedDisplay = process.env.DISPLAY;
    process.env.DISPLAY = shown.line;
  }, 120_000);

  afterAll(async () => {
    await stopProgram();
    await stop(display, true);
    if (savedDisplay === undefined) delete process.env.DISPLAY;
    else process.env.DISPLAY = savedDisplay;
  });

  it('lays out every launcher page at three window sizes', async () => {
    const found = await sweepHalf(async () => {
      const problems: string[] = [];
      for (const [width, height] of LAUNCHER_SIZES) {
        await driver().request('POST', `/session/${session.id}/window/rect`, { width, height });
        await session.waitFor(`Math.abs(innerWidth - ${width}) <= 2 && Math.abs(innerHeight - ${height}) <= 40`, 10_000);
        for (const page of LAUNCHER_PAGES) {
          expect(await clickButton(page), page).toBe(true);
          await session.waitFor(`document.querySelector('h1')?.textContent === ${JSON.stringify(page)}`);
          // Each page opens at its top, whatever the one before was scrolled to.
          expect(await session.execute<number>(`return document.querySelector('[data-page-scroll]').scrollTop`), page).toBe(0);
          const name = `launcher-${slug(page)}-${width}x${height}`;
          // The sidebar fits the window, its foot included: nothing under its "more below" fade.
          problems.push(...(await sweep(name, '[data-page-scroll]', SIDEBAR_WHOLE)));
          // A long page is read at its end too.
          const scrolls = await session.execute<boolean>(
            `const s = document.querySelector('[data-page-scroll]'); s.scrollTo({ top: s.scrollHeight, behavior: 'instant' }); return s.scrollHeight > s.clientHeight + 1`,
          );
          if (scrolls) problems.push(...(await sweep(`${name}-end`, '[data-page-scroll]')));
        }
      }
      return problems;
    });
    // Every problem on the first line of the failure, where a long run's summary still shows it.
    expect(found, found.join(' | ')).toEqual([]);
  }, 840_000);

  it('lays out the overlay over the game at three sizes', async () => {
    const found = await sweepHalf(async () => {
      const problems: string[] = [];
      for (const [width, height] of GAME_SIZES) {
        if (!game) {
          game = await startGameUnderOverlay(`${width}x${height}+0+0`, driver().dataDir);
          const handles = await driver().request<string[]>('GET', `/session/${session.id}/window/handles`);
          await driver().request('POST', `/session/${session.id}/window`, { handle: handles.find((h) => h !== mainHandle)! });
        } else {
          x('xdotool', 'windowsize', '--sync', x('xdotool', 'search', '--name', '^The Isle$').split('\n')[0], String(width), String(height));
        }
        await session.waitFor(`innerWidth === ${width} && innerHeight === ${height}`, 15_000);
        const size = `${width}x${height}`;

        // The menu on each panel, one at a time.
        await invoke('set_overlay_menu', { on: true });
        await session.waitFor(`document.querySelector('nav[aria-label="Menu overlay"]')?.getAttribute('aria-hidden') === 'false'`);
        for (const panel of PANELS) {
          expect(await clickButton(panel, `document.querySelector('nav[aria-label="Menu overlay"]')`), panel).toBe(true);
          await session.waitFor(`document.querySelector('section[aria-label=${JSON.stringify(panel)}][data-shown="true"]')`, 15_000);
          problems.push(...(await sweep(`overlay-${size}-menu-${slug(panel)}`, `section[aria-label=${JSON.stringify(panel)}]`, MENU_CLEAR)));
          if (panel === 'HUD') {
            // Laid over the game's HUD ("HUD game", the default), the stats have no block to preview.
            const opened = await session.execute<boolean>(
              `const b = [...document.querySelectorAll('section[aria-label="HUD"] button')].find((b) => b.textContent.trim().startsWith('Chỉ số'));
               if (b && b.getAttribute('aria-expanded') !== 'true') b.click();
               return !!b;`,
            );
            expect(opened).toBe(true);
            await session.waitFor(`document.querySelector('section[aria-label="HUD"]').textContent.includes('Số % đè lên ô lục giác')`);
            if (await session.execute<boolean>(`return document.querySelector('section[aria-label="HUD"] [data-slot="stats-block"]') !== null`)) {
              problems.push(`overlay-${size}-menu-hud: a stats block previewed while the stats are laid over the game's HUD`);
            }
          }
          // Closed by its own button: the bar's button would open it again in the detail layout.
          await clickButton(`Đóng ${panel}`);
          await session.waitFor(`!document.querySelector('section[aria-label=${JSON.stringify(panel)}][data-shown="true"]')`, 15_000);
        }
        await invoke('set_overlay_menu', { on: false });

        // The ready-made HUDs: the compass one under the open menu's bar, the bars one with the
        // party's route pill on its map.
        for (const preset of ['compass', 'bars']) {
          await session.evaluate(
            `window.__ORVANE__.invoke('get_settings').then((s) => { s.overlay.hud.mode = 'preset'; s.overlay.hud.preset = ${JSON.stringify(preset)}; return window.__ORVANE__.invoke('save_settings', { settings: s }) })`,
          );
          await session.waitFor(`document.querySelector('[data-block="HUD"] [data-slot="map-nav"]') !== null`, 15_000);
          await invoke('set_overlay_menu', { on: true });
          await session.waitFor(`document.querySelector('nav[aria-label="Menu overlay"]')?.getAttribute('aria-hidden') === 'false'`);
          problems.push(...(await sweep(`overlay-${size}-hud-${preset}-menu`, '[data-block="HUD"]', MENU_CLEAR)));
          await invoke('set_overlay_menu', { on: false });
        }
        await session.evaluate(
          `window.__ORVANE__.invoke('get_settings').then((s) => { s.overlay.hud.mode = 'custom'; return window.__ORVANE__.invoke('save_settings', { settings: s }) })`,
        );
        await session.waitFor(`document.querySelector('[data-block="HUD"]') === null || getComputedStyle(document.querySelector('[data-block="HUD"]')).display === 'none'`, 15_000);

        // The big map.
        await invoke('set_overlay_bigmap', { on: true });
        await session.waitFor(`document.querySelector('[data-layer="bigMap"] canvas')`);
        problems.push(...(await sweep(`overlay-${size}-bigmap`, '[data-layer="bigMap"]')));
        await invoke('set_overlay_bigmap', { on: false });

        // A battle and two shared cards as stacked toasts, then the newer card opened over the menu.
        await live({ type: 'battle', id: `sweep-${width}`, phase: 'summon', summonAt: Date.now() + 60_000, teams: [] });
        for (const [id, from] of [
          [`c1-${width}`, 'Lan Anh'],
          [`c2-${width}`, 'Quốc Bảo'],
        ]) {
          await live({ type: 'card', shareId: id, expiresAt: Date.now() + 60_000, from: { name: from, class: 'Tenontosaurus', growth: 0.6 }, card: { birth: '', team: '', motto: '', avatar: 'dino' } });
        }
        await session.waitFor(`document.querySelectorAll('[data-sonner-toast]:not([data-removed="true"])').length >= 2`, 10_000);
        problems.push(...(await sweep(`overlay-${size}-battle-toasts`, '[data-layer="toasts"]')));
        const cardKey = ((await invoke('get_settings')) as { value: { hotkeys: { cardOpen: string } } }).value.hotkeys.cardOpen;
        x('xdotool', 'key', '--window', x('xdotool', 'search', '--name', '^The Isle$').split('\n')[0], cardKey);
        await session.waitFor(`document.querySelector('[role="dialog"][aria-label="Thẻ hồ sơ được chia sẻ"]')`, 10_000);
        await invoke('set_overlay_menu', { on: true });
        expect(await clickButton('Hiển thị', `document.querySelector('nav[aria-label="Menu overlay"]')`)).toBe(true);
        await session.waitFor(`document.querySelector('section[aria-label="Hiển thị"][data-shown="true"]')`, 15_000);
        problems.push(...(await sweep(`overlay-${size}-card-over-menu`, '[role="dialog"]')));
        // The card stands over the panel: its "Kết bạn" is what a click there reaches.
        const friendButton = await session.execute<boolean>(
          `const b = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.includes('Kết bạn'));
           if (!b) return false;
           const r = b.getBoundingClientRect();
           return b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));`,
        );
        expect(friendButton, size).toBe(true);
        await clickButton('Đóng', `document.querySelector('[role="dialog"][aria-label="Thẻ hồ sơ được chia sẻ"]')`);
        await clickButton('Đóng Hiển thị');
        await invoke('set_overlay_menu', { on: false });
      }
      return problems;
    });
    // Every problem on the first line of the failure, where a long run's summary still shows it.
    expect(found, found.join(' | ')).toEqual([]);
  }, 840_000);
});
