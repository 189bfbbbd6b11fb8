// The overlay over the game, end to end: the real program, signed in against the fake web
// service, and a stand-in game (a small X client whose executable carries the game's name) on the
// test display. xdotool moves windows, clicks and presses keys; xwininfo reads where windows are.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { overlayWindowOf } from './support/fake-service';
import { windowAt as geometry } from './support/game';
import { until } from './support/until';
import { binary, Driver, type Session } from './support/webdriver';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const fakeService = process.env.ORVANE_FAKE_SERVICE ?? path.join(path.dirname(binary), 'orvane-fake-service');
const withKeyring = path.join(repo, 'host/tests/support/with-keyring');
const gameName = 'TheIsleClient-Win64-Shipping.exe';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// Builds the stand-in game with CMake (once per build folder) unless one is given.
function fakeGameBinary(): string {
  if (process.env.ORVANE_FAKE_GAME) return process.env.ORVANE_FAKE_GAME;
  const build = path.join(repo, 'build/fake-game');
  execFileSync('cmake', ['-S', path.join(repo, 'tools/fake-game'), '-B', build], { stdio: 'ignore' });
  execFileSync('cmake', ['--build', build], { stdio: 'ignore' });
  return path.join(build, gameName);
}

function x(command: string, ...args: string[]): string {
  return execFileSync(command, args, { encoding: 'utf8' }).trim();
}

// A program started in a process group of its own, with its output lines collected.
class Program {
  readonly lines: string[] = [];
  private constructor(readonly child: ChildProcess) {
    createInterface({ input: child.stdout! }).on('line', (line) => this.lines.push(line.trim()));
  }
  static start(command: string, args: string[], env?: NodeJS.ProcessEnv): Program {
    return new Program(spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'], detached: true, env }));
  }
  async line(pattern: RegExp, timeoutMs = 10_000): Promise<string> {
    return until(`a line matching ${pattern}`, () => this.lines.find((l) => pattern.test(l)), (l) => l !== undefined, timeoutMs) as Promise<string>;
  }
  async stop(closeInput = false): Promise<void> {
    const child = this.child;
    if (child.exitCode !== null || child.pid === undefined) return;
    const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
    if (closeInput) {
      child.stdin?.end();
      if ((await Promise.race([exited.then(() => 'ok'), sleep(5000).then(() => 'late')])) === 'ok') return;
    }
    process.kill(-child.pid, 'SIGTERM');
    await exited;
  }
}

describe('the overlay over the game', () => {
  let service: Program;
  let keyring: Program;
  let driver: Driver;
  let session: Session;
  let game: Program;
  let gameWindow: string;
  let overlayWindow: string;
  let scratch: string;
  const others: Program[] = [];

  const events = (name: string) =>
    session.execute<unknown[]>(`return window.__seen.filter(([n]) => n === ${JSON.stringify(name)}).map(([, p]) => p)`);
  const waitEvent = (name: string, payload: unknown) =>
    session.waitFor(`window.__seen.some(([n, p]) => n === ${JSON.stringify(name)} && p === ${JSON.stringify(payload)})`);
  const clearEvents = () => session.execute('window.__seen.length = 0');
  const focused = () => x('xdotool', 'getwindowfocus');
  const clicksOnGame = () => game.lines.filter((l) => l.startsWith('button')).length;

  // The game's client area in screen coordinates.
  const gameClient = () => {
    const g = geometry(gameWindow);
    return { x: g.x, y: g.y, width: g.width, height: g.height };
  };
  const overlayOverGame = async () => {
    const want = gameClient();
    return until('the overlay over the game', () => geometry(overlayWindow), (g) =>
      g.viewable && g.x === want.x && g.y === want.y && g.width === want.width && g.height === want.height);
  };
  const activate = (window: string) => x('xdotool', 'windowactivate', '--sync', window);
  // A key is held until what it does shows: the key poll looks at the keyboard only now and then,
  // later still on a busy machine.
  const press = async (key: string, effect: () => Promise<unknown>) => {
    x('xdotool', 'keydown', key);
    try {
      await effect();
    } finally {
      x('xdotool', 'keyup', key);
    }
    // Where the keyboard counts no presses, the poll has to see the key up before it can see it
    // pressed again, and nothing shows when it has: a moment is left for that.
    await sleep(60);
  };
  // Runs page code in the overlay's webview, then comes back to the launcher's.
  let mainHandle = '';
  let overlayHandle = '';
  const inOverlay = async <T>(script: string): Promise<T> => {
    await driver.request('POST', `/session/${session.id}/window`, { handle: overlayHandle });
    try {
      return await session.execute<T>(script);
    } finally {
      await driver.request('POST', `/session/${session.id}/window`, { handle: mainHandle });
    }
  };
  // The overlay's page as drawn, into ORVANE_SHOTS (or the scratch folder) for a look.
  const shot = async (name: string) => {
    await driver.request('POST', `/session/${session.id}/window`, { handle: overlayHandle });
    try {
      writeFileSync(path.join(process.env.ORVANE_SHOTS ?? scratch, `overlay-${name}.png`), await session.screenshot());
    } finally {
      await driver.request('POST', `/session/${session.id}/window`, { handle: mainHandle });
    }
  };
  const clickAt = (px: number, py: number) => {
    x('xdotool', 'mousemove', '--sync', String(px), String(py));
    x('xdotool', 'click', '1');
  };
  const pagePresses = () => inOverlay<number>('return window.__presses');
  // Clicks at a point until a click reaches the game, each after the one before has landed on the
  // overlay's page: the overlay lets clicks through again only a moment after a mode ends.
  const clickThrough = async (px: number, py: number) => {
    const end = Date.now() + 10_000;
    // Moved there once: a move to where the pointer already is keeps xdotool waiting for a motion
    // that never comes.
    x('xdotool', 'mousemove', '--sync', String(px), String(py));
    for (;;) {
      const [onGame, onPage] = [clicksOnGame(), await pagePresses()];
      x('xdotool', 'click', '1');
      const [game] = await until('the click landing', async () => [clicksOnGame() - onGame, (await pagePresses()) - onPage],
        ([game, page]) => game + page > 0);
      if (game > 0) return;
      if (Date.now() > end) throw new Error('no click went through to the game');
    }
  };
  const reportOpen = () => inOverlay<boolean>(`return !!document.querySelector('[role="dialog"]')`);
  // The overlay's page at rest: no animation that ends still moves (a loader turns for good), be it
  // the engine's or one the page's frame pump moves by hand.
  const overlayAtRest = () =>
    until('the overlay at rest', () => inOverlay<string[]>(`return document.getAnimations()
      .filter((a) => a.playState !== 'finished' && a.playState !== 'idle' && Number.isFinite(a.effect?.getComputedTiming().endTime))
      .map((a) => a.animationName ?? a.transitionProperty ?? a.id)`), (moving) => moving.length === 0);

  beforeAll(async () => {
    scratch = mkdtempSync(path.join(os.tmpdir(), 'orvane-overlay-e2e-'));
    const gameBinary = fakeGameBinary();
    service = Program.start(fakeService, []);
    const api = await service.line(/^http/);
    keyring = Program.start(withKeyring, ['sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; read -r _']);
    const bus = await keyring.line(/./);
    driver = await Driver.start({
      env: { ORVANE_API: api, ORVANE_TEST_URL_OPENER: 'fetch', DBUS_SESSION_BUS_ADDRESS: bus },
    });
    session = await driver.newSession();
    await session.waitFor(`document.readyState === 'complete'`);
    await session.execute(`
      window.__seen = [];
      for (const name of ['overlay://visible', 'overlay://menu', 'overlay://edit']) {
        window.__ORVANE__.listen(name, (payload) => window.__seen.push([name, payload]));
      }`);
    // The overlay is shown only to a signed-in player.
    const login = await session.evaluate(`window.__ORVANE__.invoke('login')`);
    expect(login).toMatchObject({ ok: true });
    const signedIn = async () =>
      ((await session.evaluate<{ loggedIn: boolean }>(`window.__ORVANE__.invoke('auth_status')`)) as { value: { loggedIn: boolean } })
        .value.loggedIn;
    await until('signed in', signedIn, (yes) => yes);

    overlayWindow = overlayWindowOf(driver.dataDir);
    mainHandle = await driver.request<string>('GET', `/session/${session.id}/window`);
    const handles = await driver.request<string[]>('GET', `/session/${session.id}/window/handles`);
    overlayHandle = handles.find((h) => h !== mainHandle)!;
    expect(await inOverlay('return window.__ORVANE__.label')).toBe('overlay');
    await inOverlay(`
      window.__keys = [];
      window.__presses = 0;
      document.addEventListener('keydown', (e) => window.__keys.push(e.key));
      window.addEventListener('mousedown', () => { window.__presses += 1; });`);
    game = Program.start(gameBinary, ['--geometry', '800x600+200+150']);
    gameWindow = (await game.line(/^ready /)).split(' ')[1];
  });

  afterAll(async () => {
    for (const p of others) await p.stop();
    await game?.stop();
    await session?.close().catch(() => {});
    await driver?.stop();
    await keyring?.stop(true);
    await service?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it('lies over the game’s client area and follows it', async () => {
    activate(gameWindow);
    await overlayOverGame();
    await waitEvent('overlay://visible', true);
    x('xdotool', 'windowmove', '--sync', gameWindow, '420', '260');
    await until('the game moved', gameClient, (g) => g.x !== 200);
    await overlayOverGame();
  });

  it('lets a click through to the game while no mode is on', async () => {
    const c = gameClient();
    const before = clicksOnGame();
    clickAt(c.x + 150, c.y + 100);
    await until('the click on the game', clicksOnGame, (n) => n === before + 1);
    expect(game.lines.at(-1)).toBe('button 1 150 100');
  });

  it('opens menu mode with its key; the overlay takes input; Escape closes it', async () => {
    await clearEvents();
    activate(gameWindow);
    await press('F8', () => waitEvent('overlay://menu', true));
    await until('the overlay focused', focused, (w) => w === overlayWindow);
    const c = gameClient();
    const before = clicksOnGame();
    // A click on the menu bar (a click on the empty background would end the menu).
    const logo = await inOverlay<{ x: number; y: number }>(
      `const r = document.querySelector('nav[aria-label="Menu overlay"] img').getBoundingClientRect(); return { x: r.x + 4, y: r.y + 4 }`,
    );
    clickAt(c.x + Math.round(logo.x), c.y + Math.round(logo.y));
    // The overlay's page takes the click and the keys; the game gets neither (the display gives
    // each to one window only).
    await until('the click on the page', pagePresses, (n) => n > 0);
    expect(clicksOnGame()).toBe(before);
    expect(await pagePresses()).toBe(1);
    x('xdotool', 'key', 'k');
    await until('the key on the page', () => inOverlay<string[]>('return window.__keys'), (keys) => keys.length > 0);
    expect(await inOverlay('return window.__keys')).toEqual(['k']);
    expect(game.lines).not.toContain('key k');

    x('xdotool', 'key', 'Escape');
    await waitEvent('overlay://menu', false);
    await until('the focus back on the game', focused, (w) => w === gameWindow);
    await clickThrough(c.x + 310, c.y + 210);
    await until('the click on the game', clicksOnGame, (n) => n === before + 1);
    await overlayOverGame();  // still over the game
  });

  it('ends the menu with a click on the empty background', async () => {
    await clearEvents();
    activate(gameWindow);
    await press('F8', () => waitEvent('overlay://menu', true));
    const c = gameClient();
    clickAt(c.x + 60, c.y + c.height - 60);
    await waitEvent('overlay://menu', false);
    await until('the focus back on the game', focused, (w) => w === gameWindow);
  });

  it('shows the live feed over the game: kills, a battle to its result, a restart, a request and a shared card', async () => {
    const api = service.lines.find((l) => l.startsWith('http'))!;
    const push = async (message: object) => {
      const reply = await fetch(`${api}/__fake/live`, { method: 'POST', body: JSON.stringify(message) });
      expect(reply.status).toBe(204);
    };
    const overlayText = () => inOverlay<string>('return document.body.innerText');
    // innerText follows text-transform, so headings in capitals read differently from their source.
    const waitText = (what: string | RegExp) =>
      until(`${what} in the overlay`, overlayText, (text) => typeof what === 'string'
        ? text.toLocaleLowerCase('vi').includes(what.toLocaleLowerCase('vi'))
        : new RegExp(what.source, what.flags.includes('i') ? what.flags : what.flags + 'i').test(text), 10_000);
    // The kill feed is off by default.
    await session.evaluate(`window.__ORVANE__.invoke('get_settings').then((s) => { s.overlay.kills = true; return window.__ORVANE__.invoke('save_settings', { settings: s }) })`);
    activate(gameWindow);
    await overlayOverGame();
    const now = Date.now();
    await push({ type: 'player', t: now, steamId: '76561198000000001', online: true, name: 'Mẫu',
      pos: { x: 0, y: 0, z: 0, yaw: 90 }, vitals: { health: [800, 1000], stamina: [60, 100], hunger: [70, 100], thirst: [50, 100], bone: [100, 100] },
      dino: { class: 'Tenontosaurus', growth: 0.62, sex: 'F' } });
    await push({ type: 'kill', id: 'e2e-k1', t: now, cause: 'player', killer: { kind: 'player', name: 'Quốc Bảo', class: 'Carnotaurus' },
      victim: { kind: 'player', name: 'Thảo Vy', class: 'Stegosaurus' } });
    await waitText('Quốc Bảo');
    await push({ type: 'server', t: now, name: 'Orvane #1', online: 87, maxPlayers: 120, map: 'Gateway', reachable: true,
      restart: { at: now + 200_000, kind: 'schedule' } });
    await waitText(/Server sẽ khởi động lại sau 3:\d\d/);
    const battle = { type: 'battle', id: 'e2e-b', myTeam: 0, fightAt: now + 1500, endAt: now + 60_000,
      teams: [{ players: [{ name: 'Mẫu', alive: true, hpPct: 80 }] }, { players: [{ name: 'Quốc Bảo', alive: true, hpPct: 40 }] }] };
    await push({ ...battle, t: Date.now(), phase: 'countdown' });
    await waitText('Bắt đầu sau');
    await waitText(/Bắt đầu sau\s+0:00/);  // counted down to the fight
    await push({ ...battle, t: Date.now(), phase: 'fight' });
    await waitText('Đội bạn');
    await shot('fight');
    await push({ ...battle, t: Date.now(), phase: 'ending', winner: 0, reason: 'elimination', returnAt: Date.now() + 9000 });
    await waitText('THẮNG');
    await waitText('Về vị trí cũ sau');
    await shot('result');
    // A message that names no team of the player's: their team is team 0, as for the health
    // columns, so the way back counts down for it as well.
    const { myTeam: _mine, ...unnamed } = battle;
    await push({ ...unnamed, id: 'e2e-b2', t: Date.now(), phase: 'ending', winner: 0, reason: 'elimination', returnAt: Date.now() + 9000 });
    await waitText('THUA');  // the result reads the player's team as the message names it
    await waitText(/Về vị trí cũ sau\s*[1-8]\b/);  // counting down, a second on
    await shot('result-without-own-team');

    // A friend request, accepted from its toast with the menu open.
    await push({ type: 'friend-request', t: Date.now(), id: 'fr-101', from: { name: 'Minh Châu', avatar: null }, via: 'code' });
    await waitText('Minh Châu muốn kết bạn');
    // In this engine too, the stack's variables on a toast reach none of its content (else each
    // change of one would leave the engine another copy of the content's style).
    expect(await inOverlay<string[]>(
      `const t = document.querySelector('[data-sonner-toast]'); const names = [...t.style].filter((n) => n.startsWith('--'));
       return names.length === 0 ? ['no variable on the toast'] : [...t.querySelectorAll('*')].flatMap((c) => names.filter((n) => getComputedStyle(c).getPropertyValue(n) !== ''))`,
    )).toEqual([]);
    // Nor do the list's offsets, which move it below the restart banner; the list itself stands there.
    expect(await inOverlay<string[]>(
      `const list = document.querySelector('[data-sonner-toaster]'); const top = list.style.getPropertyValue('--offset-top');
       const reached = [...list.querySelectorAll('[data-sonner-toast] *')].flatMap((c) => ['--offset-top', '--offset-left'].filter((n) => getComputedStyle(c).getPropertyValue(n) !== ''));
       return [...new Set(reached)].concat(getComputedStyle(list).top === top && parseFloat(top) > 40 ? [] : ['the list at ' + getComputedStyle(list).top + ', its offset ' + top])`,
    )).toEqual([]);
    await press('F8', () => waitEvent('overlay://menu', true));
    await waitText('Menu đang mở, bấm được');
    await shot('menu-request');
    const accept = await inOverlay<{ x: number; y: number }>(
      `const b = [...document.querySelectorAll('button')].find((e) => e.textContent.includes('Chấp nhận')).getBoundingClientRect(); return { x: b.x + b.width / 2, y: b.y + b.height / 2 }`,
    );
    const c = gameClient();
    clickAt(c.x + Math.round(accept.x), c.y + Math.round(accept.y));
    await until('the request answered', overlayText, (text) => !text.includes('Minh Châu muốn kết bạn'));
    expect(await overlayText()).not.toContain('Minh Châu muốn kết bạn');

    // A shared card opened with its key over the menu: the first Escape closes the card, the next the menu.
    await push({ type: 'card', t: Date.now(), shareId: 'e2e-card', expiresAt: Date.now() + 60_000, distanceM: 14,
      from: { name: 'Lan Anh', class: 'Carnotaurus', sex: 'F', growth: 0.8 }, card: { birth: '', team: 'Bầy Sông Cạn', motto: 'Đi săn', avatar: 'steam' } });
    await waitText('Lan Anh chia sẻ thẻ');
    const cardShown = () => inOverlay<boolean>(`return !!document.querySelector('[aria-label="Thẻ hồ sơ được chia sẻ"]')`);
    await press('F7', () => until('the card open', cardShown, (shown) => shown));
    await shot('card');
    await clearEvents();
    x('xdotool', 'key', 'Escape');
    await until('the card closed', cardShown, (shown) => !shown);
    expect(await cardShown()).toBe(false);
    expect(await events('overlay://menu')).toEqual([]);
    x('xdotool', 'key', 'Escape');
    await waitEvent('overlay://menu', false);
  });

  // The engine keeps an animation the page has once read for as long as it has a timeline, which a
  // CSS transition keeps after it has ended and its element is gone: the overlay reads them many
  // times a second, so each toast's would stay for the evening.
  it('lets go of an animation it has read once it is over, and leaves what still applies as it stands', async () => {
    await inOverlay(`
      const add = (css) => {
        const el = document.createElement('div');
        el.style.cssText = 'position:fixed;left:10px;top:10px;width:20px;height:20px;background:#fff;' + css;
        document.body.append(el);
        return el;
      };
      const style = document.createElement('style');
      style.textContent = '@keyframes e2e-half { to { opacity: 0.5 } }';
      document.head.append(style);
      // A transition long enough for the page's frame pump to take it over (and so to read it),
      // and an animation that fills forwards.
      const fading = add('opacity:1;transition:opacity 3s linear');
      fading.getBoundingClientRect();
      fading.style.opacity = '0';
      window.__e2e = { fading, ended: fading.getAnimations()[0] };
      window.__e2e.filling = add('animation:e2e-half 80ms linear forwards');
      window.__e2e.fill = window.__e2e.filling.getAnimations()[0];`);
    const states = () => inOverlay<string[]>('return [window.__e2e.ended.playState, window.__e2e.fill.playState]');
    // The pump pauses a long transition it moves, or finishes it at once while the overlay is frozen.
    await until('the transition taken over', states, ([ended]) => ended !== 'running');
    // Once it has run its course, a read lets it go.
    await until('the ended transition let go', () => inOverlay<boolean>('return window.__e2e.ended.timeline === null'), (free) => free);
    expect(
      await inOverlay<unknown[]>(`const t = window.__e2e;
        return [t.ended.playState, getComputedStyle(t.fading).opacity, t.fill.timeline !== null, t.fill.playState, getComputedStyle(t.filling).opacity]`),
    ).toEqual(['idle', '0', true, 'finished', '0.5']);
    // Gone with its element, the filling one goes too.
    await inOverlay(`window.__e2e.filling.remove(); document.body.append(Object.assign(document.createElement('div'), { className: 'e2e-poke', style: 'animation:e2e-half 50ms' }));`);
    await until('the removed one let go', () => inOverlay<boolean>('return window.__e2e.fill.timeline === null'), (free) => free);
    await inOverlay(`window.__e2e.fading.remove(); document.querySelectorAll('.e2e-poke').forEach((el) => el.remove()); delete window.__e2e;`);
  });

  it('hides when another window takes the focus', async () => {
    await clearEvents();
    const otherBinary = path.join(scratch, 'notes');
    copyFileSync(fakeGameBinary(), otherBinary);
    const other = Program.start(otherBinary, ['--geometry', '300x200+50+50', '--title', 'Notes', '--class', 'Notes']);
    others.push(other);
    const otherWindow = (await other.line(/^ready /)).split(' ')[1];
    activate(otherWindow);
    await until('the overlay hidden', () => geometry(overlayWindow).viewable, (v) => !v);
    await waitEvent('overlay://visible', false);
  });

  it('toggles edit mode with the settings shortcut while the overlay is hidden', async () => {
    await clearEvents();
    expect(geometry(overlayWindow).viewable).toBe(false);
    const before = focused();
    // The focus goes back to the window that had it, through the window manager, which on a busy
    // machine can take a while: a mode begun before that would lose the focus to it.
    const focusBack = () => until('the focus back on the window in front before', focused, (f) => f === before);
    x('xdotool', 'key', 'ctrl+shift+o');
    await waitEvent('overlay://edit', true);
    x('xdotool', 'key', 'ctrl+shift+o');
    await waitEvent('overlay://edit', false);
    expect(await events('overlay://edit')).toEqual([true, false]);
    await focusBack();

    // Held past the keyboard's repeat delay (a busy machine can hold a key that long), it still
    // toggles once.
    await clearEvents();
    x('xdotool', 'keydown', 'ctrl+shift+o');
    await waitEvent('overlay://edit', true);
    // The hold is what is tried here, so it is a time: nothing shows the key repeating.
    await sleep(1500);
    x('xdotool', 'keyup', 'ctrl+shift+o');
    x('xdotool', 'key', 'ctrl+shift+o');
    await waitEvent('overlay://edit', false);
    expect(await events('overlay://edit')).toEqual([true, false]);
    await focusBack();
  });

  it('recognises the game run through the Windows-compatibility loader', async () => {
    await game.stop();
    const loader = path.join(scratch, 'wine64-preloader');
    copyFileSync(fakeGameBinary(), loader);
    game = Program.start(loader, ['Z:\\games\\TheIsle\\TheIsleClient-Win64-Shipping.exe', '--geometry', '640x480+300+200']);
    gameWindow = (await game.line(/^ready /)).split(' ')[1];
    activate(gameWindow);
    await overlayOverGame();
  });

  it('opens each panel of the menu, drawn whole inside the window', async () => {
    x('xdotool', 'windowsize', '--sync', gameWindow, '1280', '720');
    activate(gameWindow);
    await overlayOverGame();
    await clearEvents();
    await press('F8', () => waitEvent('overlay://menu', true));
    // Clicked through the page: the real pointer path is covered above.
    const clickButton = (name: string) =>
      inOverlay(`document.querySelector('nav[aria-label="Menu overlay"] button[aria-label="${name}"]').click()`);
    const panels: [string, string][] = [
      ['dino', 'Khủng long của tôi'],
      ['hud', 'HUD'],
      ['overlay', 'Hiển thị'],
      ['garage', 'Garage'],
      ['skin', 'Chỉnh skin'],
      ['kills', 'Kill feed'],
      ['voice', 'Voice'],
    ];
    for (const [id, title] of panels) {
      await clickButton(title);
      const selector = `[data-menu-panel="${id}"][data-shown="true"]`;
      await until(`${title} shown`, () => inOverlay<boolean>(`return !!document.querySelector('${selector}')`), (shown) => shown);
      // Grown to its size, and loaded (or failed to).
      await until(`${title} loaded`, () => inOverlay<boolean>(`return !document.querySelector('${selector} .skeleton')`), (loaded) => loaded);
      await overlayAtRest();
      await shot(`menu-${id}`);
      const fit = await inOverlay<{ box: { x: number; y: number; r: number; b: number }; wide: string[] }>(`
        const panel = document.querySelector('${selector}');
        const r = panel.getBoundingClientRect();
        // Text wider than the box it is drawn in (a scroller and a cut with an ellipsis aside):
        // a row that does not fit its column. Empty boxes (loaders turning in place) do not count.
        const wide = [...panel.querySelectorAll('*')]
          .filter((e) => {
            const css = getComputedStyle(e);
            return e.scrollWidth > e.clientWidth + 1 && css.overflowX !== 'auto' && css.overflowX !== 'scroll' &&
              css.textOverflow !== 'ellipsis' && !(e instanceof SVGElement) && (e.textContent || '').trim() !== '';
          })
          .map((e) => e.tagName + ' "' + (e.textContent || '').slice(0, 30) + '" ' + e.scrollWidth + '/' + e.clientWidth);
        return { box: { x: r.x, y: r.y, r: r.right, b: r.bottom }, wide };`);
      expect(fit.box.x, title).toBeGreaterThanOrEqual(0);
      expect(fit.box.y, title).toBeGreaterThanOrEqual(0);
      expect(fit.box.r, title).toBeLessThanOrEqual(1280);
      expect(fit.box.b, title).toBeLessThanOrEqual(720);
      expect(fit.wide, title).toEqual([]);
    }
    await clickButton('Báo lỗi');
    await until('the report dialog open', reportOpen, (open) => open);
    await overlayAtRest();
    await shot('menu-report');
  }, 150_000);

  // The dialog claims the first Escape, as a shared card does: it would otherwise end the menu and
  // leave the dialog, and its dimming, over the game.
  it('closes the report dialog with the first Escape, the menu with the next', async () => {
    expect(await reportOpen()).toBe(true);
    await clearEvents();
    x('xdotool', 'key', 'Escape');
    await until('the first Escape taken', async () => ({ open: await reportOpen(), ends: (await events('overlay://menu')).length }),
      ({ open, ends }) => !open || ends > 0);
    expect(await events('overlay://menu')).toEqual([]);
    expect(await reportOpen()).toBe(false);
    x('xdotool', 'key', 'Escape');
    await waitEvent('overlay://menu', false);
  });
});
