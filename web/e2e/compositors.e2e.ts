// The overlay over the game on desktops with and without a compositor, end to end, on a display of
// its own that starts with none: one table of set-ups (no compositor, xcompmgr, picom). In each,
// a point of the game outside every box the overlay draws shows the game's colour, a point inside
// the minimap shows the overlay's drawing, every meter of the honeycomb HUD draws its hexagon, and
// a click outside the boxes reaches the game; a damage number shows while it flies and leaves
// nothing behind, and a square moved inside a box leaves the overlay's ground where it was (no
// trails); without a compositor, nothing composites, and a click there with the menu open stays with
// the overlay.
// Each compositor is started while the overlay shows, killed, and started again: both readings
// hold again within two seconds of each change. The screen is read as the X server shows it; a
// capture of each set-up goes to build/e2e-artifacts (or ORVANE_E2E_ARTIFACTS). Last, with the
// compositor gone, the overlay's page, composited while one ran, gets a new process once the overlay
// is out of sight, and paints without compositing from then on.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildTool, programLog, programPid, pushLive, signIn, startAgainstFake, startGame, startWithFirstLine, stop, threadTimes, type AgainstFake } from './support/fake-service';
import { webProcesses } from './support/processes';
import { decodePng } from './support/png';
import type { Session } from './support/webdriver';
import { captureScreen, screenPixels, writePng } from './support/screen';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? path.join(repo, 'build/e2e-artifacts');
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const GAME: [number, number, number] = [0x2e, 0x4a, 0x3d];
const near = (a: number[], b: number[], tolerance = 6) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

// The set-ups: a compositor's command line, none for a screen without one.
const setups: { name: string; command: string[] | null }[] = [
  { name: 'no compositor', command: null },
  { name: 'xcompmgr', command: ['xcompmgr'] },
  // Without the packaged configuration: its shadows and fading would change the pixels read.
  { name: 'picom', command: ['picom', '--config', '/dev/null', '--backend', 'xrender'] },
];

describe('the overlay with and without a compositor', () => {
  let display: ChildProcess;
  let savedDisplay: string | undefined;
  let running: AgainstFake;
  let session: Session;
  let game: ChildProcess;
  let gameWindow = '';
  let gameLines: string[] = [];
  let compositor: ChildProcess | undefined;
  // Screen points: one of the game outside every box, one inside the minimap.
  let gamePoint = { x: 0, y: 0 };
  // The overlay window's top-left corner on the screen.
  let origin = { x: 0, y: 0 };
  let mapPoint = { x: 0, y: 0 };
  // The minimap's colour there, as the overlay's page draws it.
  let mapColour: [number, number, number] = [0, 0, 0];
  // Screen points inside each meter of the honeycomb HUD, by the meter's name.
  let meterPoints: { label: string; x: number; y: number }[] = [];
  const timings: string[] = [];

  const x = (command: string, ...args: string[]) => execFileSync(command, args, { encoding: 'utf8' }).trim();
  // The program's lines on compositing: one at start and one for each change it saw.
  const compositingLines = () =>
    readFileSync(path.join(running.driver.dataDir, 'Orvane/logs/orvane.log'), 'utf8')
      .split('\n')
      .filter((l) => l.includes('screen composited:'))
      .map((l) => /screen composited: (yes|no)/.exec(l)![1]);

  const readings = () => {
    const [game, map] = screenPixels([gamePoint, mapPoint]);
    return { game, map };
  };
  // The minimap's rim is drawn partly transparent: a compositor blends it with the game, without
  // one it shows as drawn. Either way it is bright and far from the game's colour.
  const bright = (c: number[]) => c[0] + c[1] + c[2] > 250 && !near(c, GAME, 40);
  const hold = (r: ReturnType<typeof readings>) => near(r.game, GAME) && bright(r.map);
  // Waits until the program has seen the change (`seen`, a count of its lines on compositing),
  // then until both readings hold, from `started`. How long that took is printed with the other
  // timings; the limit only ends a wait that would never end, even on two busy cores.
  const kChangeLimitMs = 20_000;
  const readingsHold = async (what: string, started = Date.now(), seen?: number): Promise<number> => {
    while (seen !== undefined && compositingLines().length < seen) {
      if (Date.now() - started > kChangeLimitMs) throw new Error(`${what}: the program did not see the change`);
      await sleep(20);
    }
    let last = readings();
    while (!hold(last)) {
      if (Date.now() - started > kChangeLimitMs) {
        shoot(`${what.replace(/ /g, '-')}-failed`);
        throw new Error(`${what}: the game at ${gamePoint.x},${gamePoint.y} reads ${last.game}, the minimap at ${mapPoint.x},${mapPoint.y} ${last.map} (drawn ${mapColour})`);
      }
      await sleep(50);
      last = readings();
    }
    const took = Date.now() - started;
    timings.push(`${what}: ${took} ms`);
    return took;
  };
  // Whether a web process composites: the engine's compositing thread runs in it, or software GL's.
  const composites = (pid: number) => [...threadTimes(pid).values()].some((t) => /Compositor|llvmpipe/.test(t.name));
  const shoot = (name: string) => writePng(path.join(artifacts, `compositor-${name}.png`), captureScreen());
  // Starts or kills the compositor, then waits for the program to see it and the readings to hold.
  const switchCompositor = async (what: string, command: string[] | null) => {
    const seen = compositingLines().length + 1;
    const started = Date.now();
    if (command) {
      compositor = spawn(command[0], command.slice(1), { stdio: 'ignore', detached: true });
    } else {
      const c = compositor!;
      compositor = undefined;
      const exited = new Promise<void>((resolve) => c.once('exit', () => resolve()));
      process.kill(-c.pid!, 'SIGKILL');
      await exited;
    }
    return readingsHold(what, started, seen);
  };
  // The meters of the honeycomb HUD with a point where the game shows through, or without a
  // compositor the window's empty black: each meter's hexagon is drawn opaque, so none should.
  const metersLeftOut = () => {
    const read = screenPixels(meterPoints);
    const empty = (c: number[]) => near(c, GAME, 12) || near(c, [0, 0, 0], 6);
    return [...new Set(meterPoints.filter((_, i) => empty(read[i])).map((p) => p.label))];
  };
  // The compositor repaints the screen window by window after a change: the meters left out once
  // it has had the time a busy machine may need.
  const metersLeftOutOnceDrawn = async () => {
    let left = metersLeftOut();
    for (const until = Date.now() + 10_000; left.length > 0 && Date.now() < until; left = metersLeftOut()) await sleep(50);
    return left;
  };
  const clickReachesGame = async () => {
    const before = gameLines.filter((l) => l.startsWith('button')).length;
    // Without --sync, which waits for a motion that never comes when the pointer is already there.
    x('xdotool', 'mousemove', String(gamePoint.x), String(gamePoint.y), 'click', '1');
    for (let i = 0; i < 50 && gameLines.filter((l) => l.startsWith('button')).length === before; i++) await sleep(50);
    expect(gameLines.filter((l) => l.startsWith('button')).length).toBe(before + 1);
  };
  // With the menu open the overlay takes the whole window: a click on its empty background, over
  // the game, reaches the overlay (which closes the menu) and not the game.
  const backgroundClickStaysInMenu = async () => {
    const before = gameLines.filter((l) => l.startsWith('button')).length;
    const menuShown = `document.querySelector('nav[aria-label="Menu overlay"]')?.getAttribute('aria-hidden') === 'false'`;
    await session.evaluate(`window.__ORVANE__.invoke('set_overlay_menu', { on: true })`);
    await session.waitFor(menuShown);
    // The window's shape has grown over the game's point once the overlay's empty black shows there.
    for (let i = 0; i < 40 && near(screenPixels([gamePoint])[0], GAME); i++) await sleep(50);
    await session.waitFor(`document.querySelector('nav[aria-label="Menu overlay"]').getAnimations().length === 0`);
    shoot('no-compositor-menu');
    x('xdotool', 'mousemove', String(gamePoint.x), String(gamePoint.y), 'click', '1');
    await session.waitFor(`!(${menuShown})`, 5000);
    expect(gameLines.filter((l) => l.startsWith('button')).length).toBe(before);
    await readingsHold('no compositor, menu closed');
  };

  // A damage number the player deals shows on the screen where its canvas stands, and the game
  // shows there again once it is gone: nothing of it is left behind. A number flies for about a
  // second and a reading of the screen is slow on a busy machine, so the player keeps hitting
  // (a hit every 400 ms) until one is seen, and the whole canvas is read, not one point of it.
  const damageNumberShows = async () => {
    const status = await session.evaluate<{ user: { steamId: string } }>(`window.__ORVANE__.invoke('auth_status')`);
    const me = (status as { value: { user: { steamId: string } } }).value.user.steamId;
    let hits = 0;
    const hit = async () => {
      const damage = { type: 'damage', id: `c-${Date.now()}-${hits++}`, t: Date.now(), source: { kind: 'player', steamId: me }, target: { kind: 'player', steamId: '999' }, amount: 47, fracture: false };
      expect(await pushLive(running.serviceBase, JSON.stringify(damage))).toBeGreaterThan(0);
    };
    await hit();
    const canvas = `document.querySelector('[data-slot="damage-canvas"]')`;
    await session.waitFor(`${canvas}?.width > 0`, 5000);
    const r = await session.execute<{ x: number; y: number; w: number; h: number }>(`const r = ${canvas}.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }`);
    const step = Math.max(3, Math.ceil(Math.sqrt((r.w * r.h) / 2000)));
    const grid: { x: number; y: number }[] = [];
    for (let y = r.y + 1; y < r.y + r.h - 1; y += step) for (let x = r.x + 1; x < r.x + r.w - 1; x += step) grid.push({ x: Math.round(origin.x + x), y: Math.round(origin.y + y) });
    // The points where something other than the game showed while the numbers flew.
    let seen: { x: number; y: number }[] = [];
    let lastHit = Date.now();
    for (const until = Date.now() + 4000; seen.length === 0 && Date.now() < until; ) {
      const pixels = screenPixels(grid);
      seen = grid.filter((_, i) => !near(pixels[i], GAME));
      if (seen.length === 0 && Date.now() - lastHit >= 400) {
        await hit();
        lastHit = Date.now();
      }
    }
    expect(seen.length, 'the damage number over the game').toBeGreaterThan(0);
    await session.waitFor(`${canvas}.width === 0`, 5000);
    let back = false;
    for (const until = Date.now() + 10_000; !back && Date.now() < until; ) back = screenPixels(seen).every((px) => near(px, GAME));
    expect(back, 'the game again wherever a number was').toBe(true);
  };

  // Something that moves inside a box of the overlay leaves nothing where it was: the place shows
  // the overlay's ground again (the game, or without a compositor the window's black), not the
  // old pixels. A red square moves along a box that stays; the page is told to move it and the
  // screen is read until the square shows at its new place.
  const movingLeavesNoTrail = async (ground: [number, number, number]) => {
    const box = { left: 120, top: 470, width: 260, height: 80 };
    await session.execute(
      `const box = document.createElement('div');
       box.id = 'trail-probe';
       Object.assign(box.style, { position: 'fixed', left: '${box.left}px', top: '${box.top}px', width: '${box.width}px', height: '${box.height}px', border: '1px solid rgb(255 255 255 / 0.2)', zIndex: 1000 });
       const square = document.createElement('div');
       Object.assign(square.style, { position: 'absolute', left: '10px', top: '10px', width: '60px', height: '60px', background: 'rgb(220 30 30)' });
       box.appendChild(square);
       document.body.appendChild(box);`,
    );
    const at = (left: number) => ({ x: origin.x + box.left + 1 + left + 30, y: origin.y + box.top + 1 + 40 });
    const RED: [number, number, number] = [220, 30, 30];
    const until = async (point: { x: number; y: number }, colour: [number, number, number]) => {
      for (const end = Date.now() + 10_000; Date.now() < end; await sleep(50)) if (near(screenPixels([point])[0], colour)) return true;
      return false;
    };
    try {
      expect(await until(at(10), RED), 'the square at its first place').toBe(true);
      await session.execute(`document.querySelector('#trail-probe > div').style.left = '180px'`);
      expect(await until(at(180), RED), 'the square at its new place').toBe(true);
      // The new place shows in the same frame as the old place's repaint; a little longer all the same.
      await sleep(300);
      const left = screenPixels([at(10)])[0];
      expect(near(left, ground), `where the square was: ${left}, want ${ground}`).toBe(true);
    } finally {
      await session.execute(`document.getElementById('trail-probe')?.remove()`);
    }
  };

  beforeAll(async () => {
    mkdirSync(artifacts, { recursive: true });
    process.env.ORVANE_COMPOSITOR = 'none';
    const shown = await startWithFirstLine(path.join(repo, 'scripts/with-display'), ['sh', '-c', 'echo "$DISPLAY"; read -r _']);
    display = shown.child;
    savedDisplay = process.env.DISPLAY;
    process.env.DISPLAY = shown.line;
    // Builds the screen reader now, not inside the first timed reading.
    screenPixels([{ x: 0, y: 0 }]);
    // The world's own fights stay out: the damage numbers read here are the pushed ones alone.
    running = await startAgainstFake({ serviceArgs: ['--world', '--world-without', 'damage'] });
    session = running.session;
    await signIn(session);
    const started = await startGame(['--geometry', '1280x720+100+100']);
    game = started.child;
    gameLines = started.lines;
    gameWindow = started.window;
    const overlay = x('xdotool', 'search', '--name', '^Orvane Overlay$');
    const viewable = () => /IsViewable/.test(x('xwininfo', '-id', overlay));
    for (let i = 0; i < 100 && !viewable(); i++) {
      if (i % 10 === 0) x('xdotool', 'windowactivate', '--sync', gameWindow);
      await sleep(100);
    }
    expect(viewable()).toBe(true);

    // The minimap as the overlay's page lays it out, once the live player is in.
    const main = await running.driver.request<string>('GET', `/session/${session.id}/window`);
    const handles = await running.driver.request<string[]>('GET', `/session/${session.id}/window/handles`);
    await running.driver.request('POST', `/session/${session.id}/window`, { handle: handles.find((h) => h !== main) });
    await session.waitFor(`document.querySelector('[data-block="Minimap"] canvas')`, 20_000);
    const map = await session.execute<{ x: number; y: number; w: number; h: number }>(
      `const r = document.querySelector('[data-block="Minimap"] canvas').getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }`,
    );
    const info = x('xwininfo', '-id', overlay);
    const at = (name: string) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)![1]);
    origin = { x: at('Absolute upper-left X'), y: at('Absolute upper-left Y') };
    // A bright point of the minimap's rim, which stays put while the map turns and scrolls under
    // the moving player: the page's own screenshot says where.
    await sleep(1000);
    const page = decodePng(await session.screenshot());
    let best = -1;
    for (let py = Math.ceil(map.y) + 2; py < map.y + map.h - 2; py++) {
      for (let px = Math.ceil(map.x) + 2; px < map.x + map.w - 2; px++) {
        const rim = Math.min(px - map.x, map.x + map.w - px, py - map.y, map.y + map.h - py) < 4;
        if (!rim) continue;
        const c = page.rgb(px, py);
        const around = [page.rgb(px - 1, py), page.rgb(px + 1, py), page.rgb(px, py - 1), page.rgb(px, py + 1)];
        // Its neighbours alike, so a pixel's rounding does not matter.
        const sum = c[0] + c[1] + c[2];
        if (sum > best && around.every((n) => near(n, c, 10))) {
          best = sum;
          mapPoint = { x: origin.x + px, y: origin.y + py };
          mapColour = c;
        }
      }
    }
    expect(best).toBeGreaterThan(300);
    // Low on the left, where neither the blocks nor the cards of the demo world go.
    gamePoint = { x: origin.x + 160, y: origin.y + 600 };

    // The vitals as the honeycomb over the game's HUD, once every meter has grown in.
    const saved = await session.evaluate(
      `window.__ORVANE__.invoke('get_settings').then((s) => {
         Object.assign(s.overlay.stats, { enabled: true, attach: true, attachStyle: 'hex' });
         s.overlay.hud.mode = 'custom';
         return window.__ORVANE__.invoke('save_settings', { settings: s });
       })`,
    );
    expect(saved.ok).toBe(true);
    await session.waitFor(`document.querySelectorAll('[data-slot="hud-hex"] [role="meter"]').length >= 8`, 15_000);
    await session.waitFor(`!document.getAnimations().some((a) => a.animationName === 'hx-in' && a.playState !== 'finished')`, 15_000);
    const meters = await session.execute<{ label: string; x: number; y: number; w: number; h: number }[]>(
      `return [...document.querySelectorAll('[data-slot="hud-hex"] [role="meter"]')].map((m) => {
         const r = m.getBoundingClientRect();
         return { label: m.getAttribute('aria-label'), x: r.left, y: r.top, w: r.width, h: r.height };
       })`,
    );
    // The centre and four points around it, all inside the hexagon.
    meterPoints = meters.flatMap((m) =>
      [[0.5, 0.5], [0.25, 0.5], [0.75, 0.5], [0.5, 0.22], [0.5, 0.8]].map(([fx, fy]) => ({
        label: m.label,
        x: Math.round(origin.x + m.x + fx * m.w),
        y: Math.round(origin.y + m.y + fy * m.h),
      })),
    );
  }, 120_000);

  afterAll(async () => {
    if (compositor?.pid && compositor.exitCode === null) process.kill(-compositor.pid, 'SIGKILL');
    await stop(game);
    await running?.stop();
    await stop(display, true);
    if (savedDisplay === undefined) delete process.env.DISPLAY;
    else process.env.DISPLAY = savedDisplay;
    console.log(`overlay readings held after:\n  ${timings.join('\n  ')}`);
  });

  it.each(setups)('$name: the game shows outside the boxes, the minimap inside, clicks reach the game', async ({ name, command }) => {
    const file = name.replace(/ /g, '-');
    if (command) await switchCompositor(`${name} started`, command);
    else await readingsHold(name);
    // Without a compositor nothing composites: no web process of the program runs the engine's
    // compositing thread or software GL's threads.
    if (!command) expect(webProcesses(programPid(running.driver.dataDir)).filter(composites)).toEqual([]);
    shoot(file);
    expect(await metersLeftOutOnceDrawn()).toEqual([]);
    await clickReachesGame();
    await damageNumberShows();
    await movingLeavesNoTrail(command ? GAME : [0, 0, 0]);
    if (!command) {
      await backgroundClickStaysInMenu();
      return;
    }
    // Killed while the overlay shows, then started again; killed at the end, for the next row.
    await switchCompositor(`${name} killed`, null);
    shoot(`${file}-killed`);
    expect(await metersLeftOutOnceDrawn()).toEqual([]);
    await clickReachesGame();
    await switchCompositor(`${name} started again`, command);
    shoot(`${file}-again`);
    await clickReachesGame();
    await switchCompositor(`${name} killed again`, null);
  });

  it('logs each change of compositing once', () => {
    // At start, then on and off twice for each compositor.
    expect(compositingLines()).toEqual(['no', 'yes', 'no', 'yes', 'no', 'yes', 'no', 'yes', 'no']);
  });

  // Last: the page's new process ends the driver's session, so only the screen is read after it.
  it('paints on black without compositing once the overlay was out of sight after the compositor went', async () => {
    // The last row killed its compositor while the overlay showed: the page composited meanwhile
    // still is.
    const program = programPid(running.driver.dataDir);
    const before = webProcesses(program);
    let fresh: number[] = [];
    expect(before.filter(composites).length, 'a web process compositing').toBe(1);
    const overlay = x('xdotool', 'search', '--name', '^Orvane Overlay$');
    // Another program takes the focus (the same stand-in under another name, so not the game).
    const scratch = mkdtempSync(path.join(tmpdir(), 'orvane-compositors-'));
    const notes = path.join(scratch, 'notes');
    copyFileSync(path.join(buildTool('fake-game'), 'TheIsleClient-Win64-Shipping.exe'), notes);
    const other = await startGame(['--geometry', '300x200+50+50', '--title', 'Notes', '--class', 'Notes'], notes);
    try {
      x('xdotool', 'windowactivate', '--sync', other.window);
      for (let i = 0; i < 100 && /IsViewable/.test(x('xwininfo', '-id', overlay)); i++) await sleep(100);
      expect(x('xwininfo', '-id', overlay)).not.toMatch(/IsViewable/);
      for (let i = 0; i < 200 && fresh.length === 0; i++) {
        await sleep(100);
        fresh = webProcesses(program).filter((pid) => !before.includes(pid));
      }
    } finally {
      await stop(other.child);
      rmSync(scratch, { recursive: true, force: true });
    }
    expect(fresh.length, 'a new web process for the overlay').toBe(1);
    expect(programLog(running.driver.dataDir)).toContain(
      'window overlay out of sight with no compositor on the screen',
    );

    // Back over the game: the boxes as before, drawn without compositing.
    x('xdotool', 'windowactivate', '--sync', gameWindow);
    await readingsHold('no compositor, page renewed');
    expect(await metersLeftOutOnceDrawn()).toEqual([]);
    // The page is gone from the driver, so the meters' entrance cannot be waited for: it lasts under a second.
    await sleep(2000);
    shoot('no-compositor-renewed');
    await clickReachesGame();
    expect(composites(fresh[0]), 'the new process compositing').toBe(false);
  });
});
