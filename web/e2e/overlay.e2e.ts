// The overlay over the game, end to end: the real program, signed in against the fake web
// service, and a stand-in game (a small X client whose executable carries the game's name) on the
// test display. xdotool moves windows, clicks and presses keys; xwininfo reads where windows are.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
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

interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
  viewable: boolean;
}

function geometry(window: string): Geometry {
  const info = x('xwininfo', '-id', window);
  const field = (name: string) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)![1]);
  return {
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
    viewable: /Map State: IsViewable/.test(info),
  };
}

async function until<T>(what: string, probe: () => T, ok: (value: T) => boolean, timeoutMs = 10_000): Promise<T> {
  const end = Date.now() + timeoutMs;
  let value = probe();
  while (!ok(value)) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(value)}`);
    await sleep(50);
    value = probe();
  }
  return value;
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
  // The key poll samples every 25 ms: a press is held long enough to be seen.
  const press = async (key: string) => {
    x('xdotool', 'keydown', key);
    await sleep(120);
    x('xdotool', 'keyup', key);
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
  const clickAt = async (px: number, py: number) => {
    x('xdotool', 'mousemove', '--sync', String(px), String(py));
    x('xdotool', 'click', '1');
    await sleep(200);
  };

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
    for (let i = 0; i < 100 && !(await signedIn()); i++) await sleep(100);
    expect(await signedIn()).toBe(true);

    overlayWindow = x('xdotool', 'search', '--name', '^Orvane Overlay$');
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
    await clickAt(c.x + 150, c.y + 100);
    await until('the click on the game', clicksOnGame, (n) => n === before + 1);
    expect(game.lines.at(-1)).toBe('button 1 150 100');
  });

  it('opens menu mode with its key; the overlay takes input; Escape closes it', async () => {
    await clearEvents();
    activate(gameWindow);
    await press('F8');
    await waitEvent('overlay://menu', true);
    await until('the overlay focused', focused, (w) => w === overlayWindow);
    const c = gameClient();
    const before = clicksOnGame();
    await clickAt(c.x + 300, c.y + 200);
    // The overlay's page takes the click and the keys; the game gets neither.
    expect(clicksOnGame()).toBe(before);
    expect(await inOverlay('return window.__presses')).toBe(1);
    x('xdotool', 'key', 'k');
    await sleep(200);
    expect(await inOverlay('return window.__keys')).toEqual(['k']);
    expect(game.lines).not.toContain('key k');

    x('xdotool', 'key', 'Escape');
    await waitEvent('overlay://menu', false);
    await until('the focus back on the game', focused, (w) => w === gameWindow);
    await sleep(400);  // click-through returns 300 ms after the mode ends
    await clickAt(c.x + 310, c.y + 210);
    await until('the click on the game', clicksOnGame, (n) => n === before + 1);
    await overlayOverGame();  // still over the game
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
    x('xdotool', 'key', 'ctrl+shift+o');
    await waitEvent('overlay://edit', true);
    x('xdotool', 'key', 'ctrl+shift+o');
    await waitEvent('overlay://edit', false);
    expect(await events('overlay://edit')).toEqual([true, false]);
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
});
