// The HUD in the real program's overlay window over a stand-in game, with the demo world's live
// player: each preset and each attach style drawn (screenshots go to build/e2e-artifacts), the
// stats block dragged in edit mode with real pointer input and its place saved, and damage
// numbers floating from pushed "damage" messages.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { overlayWindowOf, pushLive, signIn, startAgainstFake, type AgainstFake } from './support/fake-service';
import { decodePng } from './support/png';
import { until } from './support/until';
import type { Session } from './support/webdriver';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? path.join(repo, 'build/e2e-artifacts');
const gameName = 'TheIsleClient-Win64-Shipping.exe';
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const x = (command: string, ...args: string[]) => execFileSync(command, args, { encoding: 'utf8' }).trim();

function gameBinary(): string {
  if (process.env.ORVANE_FAKE_GAME) return process.env.ORVANE_FAKE_GAME;
  const build = path.join(repo, 'build/fake-game');
  execFileSync('cmake', ['-S', path.join(repo, 'tools/fake-game'), '-B', build], { stdio: 'ignore' });
  execFileSync('cmake', ['--build', build], { stdio: 'ignore' });
  return path.join(build, gameName);
}

function windowAt(id: string): { x: number; y: number; viewable: boolean } {
  const info = x('xwininfo', '-id', id);
  const field = (name: string) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)![1]);
  return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), viewable: /Map State: IsViewable/.test(info) };
}

describe('the HUD over the game', () => {
  let running: AgainstFake;
  let session: Session;
  let game: ChildProcess;
  let gameWindow = '';
  let overlayWindow = '';
  let me = '';

  const shot = async (name: string) => {
    const png = await session.screenshot();
    writeFileSync(path.join(artifacts, `hud-${name}.png`), png);
    return decodePng(png);
  };
  const settings = () => session.evaluate<Record<string, any>>(`window.__ORVANE__.invoke('get_settings')`).then((r) => (r as { value: any }).value);
  const editOverlay = async (change: (overlay: any) => void) => {
    const s = await settings();
    change(s.overlay);
    const saved = await session.evaluate(`window.__ORVANE__.invoke('save_settings', { settings: ${JSON.stringify(s)} })`);
    expect(saved.ok).toBe(true);
  };
  /** The box of the first element matching `selector`, in the overlay's CSS pixels. */
  const box = (selector: string) =>
    session.execute<{ x: number; y: number; w: number; h: number } | null>(
      `const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect();
       return r ? { x: r.left, y: r.top, w: r.width, h: r.height } : null`,
    );
  // The animations of an element and its content that are still under way: those that end (an
  // endless ornament does not count), be they the engine's or moved by the page's frame pump.
  const moving = (element: string) =>
    `[...${element}.getAnimations({ subtree: true })].filter((a) => a.playState !== 'finished' && a.playState !== 'idle' &&
       Number.isFinite(a.effect?.getComputedTiming().endTime)).length`;
  // A box come to rest: the same over two frames. (The live player keeps something in the page
  // moving at all times: the page as a whole never rests.)
  const still = (selector: string) =>
    until(`${selector} at rest`, async () => {
      const reply = await session.evaluate<boolean>(`(async () => {
        const el = document.querySelector(${JSON.stringify(selector)});
        const at = () => JSON.stringify(el.getBoundingClientRect());
        const first = at();
        await new Promise((frame) => requestAnimationFrame(() => requestAnimationFrame(frame)));
        return at() === first;
      })()`);
      return reply.ok && reply.value;
    }, (rest) => rest);
  /**
   * What a block in `selector` shows once the live player is in: its meters and numbers hold the
   * player's values (they come in one message: one that is not zero will do), and every map in it
   * is drawn over its textures (a bare map is one background colour with a few zone colours over
   * it; the terrain gives a new colour at almost every point).
   */
  const filledIn = (selector: string) =>
    until(`${selector} filled in`, () => session.execute<{ values: number[]; mapColours: number[] }>(`
      const block = document.querySelector(${JSON.stringify(selector)});
      const values = [...block.querySelectorAll('[role="meter"]')].map((m) => Number(m.getAttribute('aria-valuenow')))
        .concat([...block.querySelectorAll('[role="img"][aria-label$="%"]')].map((m) => parseFloat(m.getAttribute('aria-label').split(' ').at(-1))));
      const mapColours = [...block.querySelectorAll('[data-slot="map-canvas"] canvas')].map((c) => {
        if (!c.width || !c.height) return 0;
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const seen = new Set();
        const step = Math.max(1, Math.floor(c.width / 16));
        for (let y = step >> 1; y < c.height; y += step) {
          for (let x = step >> 1; x < c.width; x += step) {
            const i = (y * c.width + x) * 4;
            seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
          }
        }
        return seen.size;
      });
      return { values, mapColours };`),
    ({ values, mapColours }) => values.some((v) => v > 0) && mapColours.every((n) => n >= 32), 30_000);
  /** Pixels of a screenshot inside a box that are not the window's empty background. */
  const drawnIn = (image: ReturnType<typeof decodePng>, b: { x: number; y: number; w: number; h: number }) => {
    const empty = image.rgb(2, 2).join();
    let n = 0;
    for (let py = Math.max(0, Math.round(b.y)); py < Math.min(image.height, b.y + b.h); py += 3) {
      for (let px = Math.max(0, Math.round(b.x)); px < Math.min(image.width, b.x + b.w); px += 3) if (image.rgb(px, py).join() !== empty) n++;
    }
    return n;
  };

  beforeAll(async () => {
    mkdirSync(artifacts, { recursive: true });
    // The world's own fights stay out: the damage numbers read here are the pushed ones alone.
    running = await startAgainstFake({ serviceArgs: ['--world', '--world-without', 'damage'] });
    session = running.session;
    await signIn(session);
    const status = await session.evaluate<{ user: { steamId: string } }>(`window.__ORVANE__.invoke('auth_status')`);
    me = (status as { value: { user: { steamId: string } } }).value.user.steamId;
    overlayWindow = overlayWindowOf(running.driver.dataDir);
    const main = await running.driver.request<string>('GET', `/session/${session.id}/window`);
    const handles = await running.driver.request<string[]>('GET', `/session/${session.id}/window/handles`);
    await running.driver.request('POST', `/session/${session.id}/window`, { handle: handles.find((h) => h !== main) });
    expect(await session.execute('return window.__ORVANE__.label')).toBe('overlay');

    game = spawn(gameBinary(), ['--geometry', '960x600+80+60'], { stdio: ['pipe', 'pipe', 'inherit'], detached: true });
    gameWindow = await new Promise<string>((resolve) =>
      createInterface({ input: game.stdout! }).on('line', (line) => line.startsWith('ready ') && resolve(line.split(' ')[1])),
    );
    x('xdotool', 'windowactivate', '--sync', gameWindow);
    for (let i = 0; i < 100 && !windowAt(overlayWindow).viewable; i++) await sleep(100);
    expect(windowAt(overlayWindow).viewable).toBe(true);
    await session.evaluate('document.fonts.ready');
  }, 120_000);

  afterAll(async () => {
    if (game?.pid) process.kill(-game.pid, 'SIGTERM');
    await running?.stop();
  });

  it.each([
    ['compass', 'HUD la bàn'],
    ['compassArc', 'HUD la bàn gọn'],
    ['bars', 'HUD bảng thanh'],
    ['arcRings', 'HUD la bàn vòng cung'],
  ])('draws the %s preset around the live player', async (preset, name) => {
    await editOverlay((o) => {
      o.hud.mode = 'preset';
      o.hud.preset = preset;
      o.hud.place = { anchor: 'top-left', offsetX: 24, offsetY: 24 };
    });
    const selector = `[role="group"][aria-label="${name}"]`;
    await session.waitFor(`document.querySelector('${selector}')`, 15_000);
    // The map's levels and the live player's vitals are in.
    await filledIn(selector);
    await still(selector);
    const b = (await box(selector))!;
    expect(b.x).toBeGreaterThanOrEqual(24);
    expect(b.y).toBeGreaterThanOrEqual(24);
    expect(drawnIn(await shot(preset), b)).toBeGreaterThan(500);
  });

  it.each([
    ['numbers', 'Chỉ số gắn HUD game', '[data-slot="hud-attach"]'],
    ['hex', 'HUD tổ ong', '[data-slot="hud-hex"] [role="meter"][aria-label="Thể lực"]'],
  ])('attaches the vitals to the game HUD in the %s style', async (style, name, drawn) => {
    await editOverlay((o) => {
      o.hud.mode = 'custom';
      o.stats.enabled = true;
      o.stats.attach = true;
      o.stats.attachStyle = style;
    });
    const group = `[role="group"][aria-label="${name}"]`;
    await session.waitFor(`document.querySelector('${group}')`, 15_000);
    await filledIn(group);
    await still(drawn);
    const b = (await box(drawn))!;
    const size = await session.execute<{ w: number; h: number }>('return { w: innerWidth, h: innerHeight }');
    // Anchored to the bottom-right corner, as the game draws its HUD.
    expect(b.x + b.w).toBeGreaterThan(size.w * 0.7);
    expect(b.y + b.h).toBeGreaterThan(size.h * 0.7);
    const image = await shot(`attach-${style}`);
    expect(drawnIn(image, { x: size.w * 0.7, y: size.h * 0.6, w: size.w * 0.3, h: size.h * 0.4 })).toBeGreaterThan(300);
  });

  it('drags the stats block in edit mode and saves where it was dropped', async () => {
    await editOverlay((o) => {
      o.hud.mode = 'custom';
      o.stats.enabled = true;
      o.stats.attach = false;
      // Alone: beside the minimap the card would keep clear of it and anchor on the side facing it.
      o.minimap.enabled = false;
      // The demo world's toasts stand in the top-left corner by default, over the card's path.
      o.notifyAt = 'bottom-right';
      o.stats.scale = 1;
      o.stats.place = { anchor: 'top-left', offsetX: 40, offsetY: 40 };
    });
    const block = '[data-block="Chỉ số"]';
    await session.waitFor(`document.querySelector('${block}')`, 15_000);
    const on = await session.evaluate(`window.__ORVANE__.invoke('set_overlay_edit', { on: true })`);
    expect(on.ok).toBe(true);
    await session.waitFor(`getComputedStyle(document.querySelector('${block}')).cursor === 'move'`);
    await still(block);
    const before = (await box(block))!;
    await shot('edit-before');
    const origin = windowAt(overlayWindow);
    const from = { x: Math.round(origin.x + before.x + before.w / 2), y: Math.round(origin.y + before.y + before.h / 2) };
    x('xdotool', 'mousemove', '--sync', String(from.x), String(from.y));
    x('xdotool', 'mousedown', '1');
    // Each move is let in before the next: the block follows the pointer.
    const moved = async () => {
      const b = (await box(block))!;
      return { dx: Math.round(b.x - before.x), dy: Math.round(b.y - before.y) };
    };
    for (let i = 1; i <= 10; i++) {
      x('xdotool', 'mousemove', '--sync', String(from.x + 15 * i), String(from.y + 6 * i));
      await until(`the block at move ${i}`, moved, ({ dx, dy }) => dx === 15 * i && dy === 6 * i);
    }
    x('xdotool', 'mouseup', '1');
    // Saved 300 ms after the last change.
    const dropped = { anchor: 'top-left', offsetX: 190, offsetY: 100 };
    await until('the drop saved', async () => (await settings()).overlay.stats.place, (place) => isDeepStrictEqual(place, dropped));
    await still(block);
    const after = (await box(block))!;
    await shot('edit-after');
    expect(Math.round(after.x - before.x)).toBe(150);
    expect(Math.round(after.y - before.y)).toBe(60);
    expect((await settings()).overlay.stats.place).toEqual(dropped);
    await session.evaluate(`window.__ORVANE__.invoke('set_overlay_edit', { on: false })`);
  });

  it('animates a stats section open and shut through its grid track in this engine', async () => {
    await session.waitFor(`document.querySelector('[data-slot="stats-block"]')`, 15_000);
    const section = `document.querySelector('[data-slot="stats-block"] [role="meter"][aria-label="Đói"]').closest('[data-state]')`;
    await editOverlay((o) => (o.stats.items.hunger = false));
    // Read in the same turn that sees the section shut: on a busy machine a later look can come
    // after the 300 ms transition has ended.
    let running: string[] | null = null;
    for (let tries = 0; tries < 100 && !running; tries++) {
      running = await session.execute<string[] | null>(`const s = ${section}; return s.dataset.state === 'closed' ? s.getAnimations().map((a) => a.transitionProperty) : null`);
    }
    expect(running).toContain('grid-template-rows');
    const shutOrOpen = (state: string) =>
      until(`the section ${state}`, () => session.execute<{ state: string; moving: number }>(`const s = ${section}; return { state: s.dataset.state, moving: ${moving('s')} }`),
        (s) => s.state === state && s.moving === 0);
    await shutOrOpen('closed');
    expect(await session.execute<number>(`return ${section}.getBoundingClientRect().height`)).toBe(0);
    await editOverlay((o) => (o.stats.items.hunger = true));
    await shutOrOpen('open');
    expect(await session.execute<number>(`return ${section}.getBoundingClientRect().height`)).toBeGreaterThan(10);
  });

  it('floats damage numbers from pushed damage messages, then stops drawing', async () => {
    const canvas = '[data-slot="damage-canvas"]';
    await session.waitFor(`document.querySelector('${canvas}')`);
    const INK = `(() => {
        const c = document.querySelector('${canvas}');
        // With no number left the canvas shrinks to nothing: no ink at all.
        if (c.width === 0 || c.height === 0) return 0;
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let n = 0;
        for (let i = 3; i < d.length; i += 16) if (d[i] > 0) n++;
        return n;
      })()`;
    const inked = () => session.execute<number>(`return ${INK}`);
    // The numbers live about a second by the clock, however few frames a loaded machine draws in
    // it: the page itself notes the most ink any of its frames held, so the test need not look
    // within their life.
    await session.execute(`
      window.__mostInk = 0;
      requestAnimationFrame(function look() {
        window.__mostInk = Math.max(window.__mostInk, ${INK});
        if (window.__mostInk <= 50) requestAnimationFrame(look);
      });`);
    const damage = (id: string, amount: number, source: string, target: string, extra = {}) =>
      JSON.stringify({ type: 'damage', id, t: Date.now(), source: { kind: 'player', steamId: source }, target: { kind: 'player', steamId: target }, amount, fracture: false, ...extra });
    expect(await pushLive(running.serviceBase, damage('e2e-1', 12.34, me, '999'))).toBeGreaterThan(0);
    await pushLive(running.serviceBase, damage('e2e-2', 7, '999', me));
    await pushLive(running.serviceBase, damage('e2e-3', 40, me, '999', { bone: true }));
    // The canvas is sized to the numbers as they come and drawn at the next frame.
    await until('the numbers drawn', () => session.execute<number>('return window.__mostInk'), (ink) => ink > 50);
    await shot('damage');
    // Each number lives about a second; then the canvas is cleared, shrinks to nothing and the loop stops.
    await until('the numbers gone', () => session.execute<number>(`return document.querySelector('${canvas}').width`), (width) => width === 0);
    expect(await inked()).toBe(0);
    expect(await session.execute<number>(`return document.querySelector('${canvas}').width`)).toBe(0);
  });
});
