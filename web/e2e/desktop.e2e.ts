// The launcher as a desktop window in the real program under Xvfb: its first frame is dark, its
// edges resize it, its title bar moves it and a double click there maximises and restores it, and
// its close button hides it to a tray that shows the icon, or only minimises it where no tray does.
// xdotool drives the pointer; xwd and xprop read the window. Screenshots go to build/e2e-artifacts
// (or ORVANE_E2E_ARTIFACTS).
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createInterface } from 'node:readline';
import { startWithFirstLine, stop } from './support/fake-service';
import { binary, Driver, type Session } from './support/webdriver';
import { capture, type Capture } from './support/screen';

const artifacts =
  process.env.ORVANE_E2E_ARTIFACTS ?? fileURLToPath(new URL('../../build/e2e-artifacts', import.meta.url));
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const x = (cmd: string, ...args: string[]) => execFileSync(cmd, args, { encoding: 'utf8' }).trim();

// The launcher's X window, once it is shown.
async function launcherWindow(timeoutMs = 20_000): Promise<string> {
  for (const end = Date.now() + timeoutMs; Date.now() < end; ) {
    try {
      const found = x('xdotool', 'search', '--onlyvisible', '--name', '^Orvane$').split('\n')[0];
      if (found) return found;
    } catch {
      // not shown yet
    }
    await sleep(5);
  }
  throw new Error('the launcher window did not show');
}

function geometry(window: string): { x: number; y: number; width: number; height: number } {
  const shell = Object.fromEntries(
    x('xdotool', 'getwindowgeometry', '--shell', window)
      .split('\n')
      .map((line) => line.split('=')),
  );
  return { x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
}

const iconic = (window: string) => x('xprop', '-id', window, 'WM_STATE').includes('Iconic');

// The share of a capture's pixels that are near white.
function whiteShare(c: Capture): number {
  let white = 0;
  let all = 0;
  for (let py = 0; py < c.height; py += 4) {
    for (let px = 0; px < c.width; px += 4) {
      const [r, g, b] = c.rgb(px, py);
      if (r > 230 && g > 230 && b > 230) white += 1;
      all += 1;
    }
  }
  return white / all;
}

// Whether the tray holds at least `icons` icons, waiting a while for them.
async function trayHolds(icons: number): Promise<boolean> {
  for (let i = 0; i < 100; i++) {
    try {
      const trays = x('xdotool', 'search', '--class', 'trayer').split('\n');
      const held = trays.map((t) => Number(/(\d+) child/.exec(x('xwininfo', '-tree', '-id', t))?.[1] ?? 0));
      if (Math.max(...held) >= icons) return true;
    } catch {
      // the tray is not up yet
    }
    await sleep(100);
  }
  return false;
}

const press = (session: Session, label: string) =>
  session.execute(
    `const b = document.querySelector('button[aria-label="' + arguments[0] + '"]');
     if (!b) throw new Error('no button ' + arguments[0]);
     b.click();`,
    label,
  );

const visibleToHost = (session: Session) =>
  session.evaluate(`(async () => {
    for (let i = 0; i < 50; i++) {
      if (!(await window.__ORVANE__.invoke('shell:is_visible'))) return false;
      await new Promise((r) => setTimeout(r, 100));
    }
    return true;
  })()`);

describe('the launcher window, from its first frame', () => {
  let program: ChildProcess | undefined;
  let dataDir: string;

  beforeAll(() => {
    dataDir = mkdtempSync(path.join(os.tmpdir(), 'orvane-first-frame-'));
  });
  afterAll(() => {
    program?.kill();
    rmSync(dataDir, { recursive: true, force: true });
  });

  it('is dark, never white, while the page loads', async () => {
    program = spawn(binary, [], { env: { ...process.env, LOCALAPPDATA: dataDir }, stdio: 'ignore' });
    const window = await launcherWindow();
    const shares: number[] = [];
    // The first frames the window shows, then a few more while the page comes in.
    for (let i = 0; i < 8; i++) {
      const c = capture(window);
      shares.push(whiteShare(c));
      if (i === 0) {
        const [r, g, b] = c.rgb(Math.floor(c.width / 2), Math.floor(c.height - 10));
        expect(r + g + b).toBeLessThan(120);
      }
      await sleep(100);
    }
    expect(Math.max(...shares)).toBeLessThan(0.02);
  });
});

describe('the launcher window on a desktop without a tray', () => {
  let driver: Driver;
  let session: Session;
  let window: string;

  beforeAll(async () => {
    driver = await Driver.start();
    session = await driver.newSession();
    await session.waitFor(`[...document.querySelectorAll('button')].some((b) => b.textContent === 'Đăng nhập bằng Steam qua web')`, 40_000);
    window = await launcherWindow();
  });

  afterAll(async () => {
    await session?.close().catch(() => {});
    await driver?.stop();
  });

  it('resizes from its bottom-right corner', async () => {
    const before = geometry(window);
    const cx = before.x + before.width - 2;
    const cy = before.y + before.height - 2;
    x('xdotool', 'mousemove', '--sync', String(cx), String(cy));
    x('xdotool', 'mousedown', '1');
    for (let i = 1; i <= 5; i++) {
      x('xdotool', 'mousemove', '--sync', String(cx + i * 24), String(cy + i * 12));
      await sleep(30);
    }
    x('xdotool', 'mouseup', '1');
    await session.waitFor(`innerWidth > ${before.width + 80} && innerHeight > ${before.height + 40}`);
    const after = geometry(window);
    expect(after.x).toBe(before.x);
    expect(after.width).toBeGreaterThan(before.width + 80);
    expect(after.height).toBeGreaterThan(before.height + 40);
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(path.join(artifacts, 'resized.png'), await session.screenshot());
  });

  it('moves with a press held on its title bar', async () => {
    const before = geometry(window);
    const sx = before.x + 120;
    const sy = before.y + 18;
    x('xdotool', 'mousemove', '--sync', String(sx), String(sy));
    x('xdotool', 'mousedown', '1');
    for (let i = 1; i <= 5; i++) {
      x('xdotool', 'mousemove', '--sync', String(sx - i * 20), String(sy + i * 10));
      await sleep(30);
    }
    x('xdotool', 'mouseup', '1');
    for (let i = 0; i < 50 && geometry(window).x === before.x; i++) await sleep(100);
    const after = geometry(window);
    expect(after.x).toBeLessThan(before.x - 60);
    expect(after.y).toBeGreaterThan(before.y + 30);
    expect([after.width, after.height]).toEqual([before.width, before.height]);
  });

  it('fills the screen on a title-bar double click, and a second one restores it', async () => {
    const before = geometry(window);
    const screen = x('xdotool', 'getdisplaygeometry').split(' ').map(Number);
    const doubleClickTitle = () => {
      const at = geometry(window);
      x('xdotool', 'mousemove', '--sync', String(at.x + 120), String(at.y + 18), 'click', '--repeat', '2',
        '--delay', '60', '1');
    };
    const maximised = () => x('xprop', '-id', window, '_NET_WM_STATE').includes('_NET_WM_STATE_MAXIMIZED_HORZ');

    doubleClickTitle();
    for (let i = 0; i < 50 && !maximised(); i++) await sleep(100);
    expect(maximised()).toBe(true);
    await session.waitFor(`innerWidth === ${screen[0]} && innerHeight === ${screen[1]}`);
    expect(geometry(window)).toMatchObject({ x: 0, y: 0, width: screen[0], height: screen[1] });
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(path.join(artifacts, 'maximised.png'), await session.screenshot());

    doubleClickTitle();
    for (let i = 0; i < 50 && maximised(); i++) await sleep(100);
    expect(maximised()).toBe(false);
    await session.waitFor(`innerWidth === ${before.width} && innerHeight === ${before.height}`);
    expect(geometry(window)).toEqual(before);
  });

  it('only minimises when closed, and comes back on the next start', async () => {
    await press(session, 'Đóng xuống khay');
    for (let i = 0; i < 50 && !iconic(window); i++) await sleep(100);
    expect(iconic(window)).toBe(true);
    expect(await visibleToHost(session)).toEqual({ ok: true, value: true });
    // A second start hands over to the running program, which brings its window back.
    execFileSync(binary, [], { env: { ...process.env, LOCALAPPDATA: driver.dataDir }, stdio: 'ignore' });
    for (let i = 0; i < 50 && iconic(window); i++) await sleep(100);
    expect(iconic(window)).toBe(false);
  });
});

describe('the launcher window beside an XEmbed tray', () => {
  let tray: ChildProcess;
  let driver: Driver;
  let session: Session;

  beforeAll(async () => {
    tray = spawn('trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'pixel', '--width', '120',
      '--heighttype', 'pixel', '--height', '28', '--SetDockType', 'true'], { stdio: 'ignore' });
    driver = await Driver.start();
    session = await driver.newSession();
    await session.waitFor(`[...document.querySelectorAll('button')].some((b) => b.textContent === 'Đăng nhập bằng Steam qua web')`, 40_000);
  });

  afterAll(async () => {
    await session?.close().catch(() => {});
    await driver?.stop();
    tray?.kill();
  });

  it('hides to the tray when closed, and the page stays', async () => {
    // The icon is in the tray once the tray holds a window of the program's; until then closing
    // only minimises.
    expect(await trayHolds(1)).toBe(true);
    await press(session, 'Đóng xuống khay');
    expect(await visibleToHost(session)).toEqual({ ok: true, value: false });
    expect(await session.execute(`return !!document.querySelector('h1')`)).toBe(true);
  });
});

describe('the launcher window beside a StatusNotifier host', () => {
  const fakeTrayHost = path.join(path.dirname(binary), 'orvane-fake-tray-host');
  const bareBus = fileURLToPath(new URL('../../host/tests/support/bare-session-bus.conf', import.meta.url));
  let bus: ChildProcess | undefined;
  let host: ChildProcess | undefined;
  const registered: string[] = [];
  let driver: Driver;
  let session: Session;
  let busEnv: Record<string, string>;

  beforeAll(async () => {
    // A bus that starts no services of its own, as a bare desktop's.
    const started = await startWithFirstLine('dbus-daemon', ['--config-file', bareBus, '--nofork', '--print-address']);
    bus = started.child;
    busEnv = { DBUS_SESSION_BUS_ADDRESS: started.line };
    host = spawn(fakeTrayHost, [], { env: { ...process.env, ...busEnv }, stdio: ['pipe', 'pipe', 'inherit'] });
    createInterface({ input: host.stdout! }).on('line', (line) => registered.push(line.trim()));
    for (let i = 0; i < 100 && !registered.includes('ready'); i++) await sleep(50);
    expect(registered).toContain('ready');
    driver = await Driver.start({ env: busEnv });
    session = await driver.newSession();
    await session.waitFor(`[...document.querySelectorAll('button')].some((b) => b.textContent === 'Đăng nhập bằng Steam qua web')`, 40_000);
  });

  afterAll(async () => {
    await session?.close().catch(() => {});
    await driver?.stop();
    host?.stdin?.end();
    await stop(bus);
  });

  const gdbus = (dest: string, objectPath: string, method: string, ...args: string[]) =>
    x('gdbus', 'call', '--address', busEnv.DBUS_SESSION_BUS_ADDRESS, '--dest', dest, '--object-path', objectPath,
      '--method', method, '--', ...args);

  it('hides to its item when closed, and the item\'s menu brings it back', async () => {
    for (let i = 0; i < 100 && registered.length < 2; i++) await sleep(50);
    const [sender, itemPath] = registered[1]?.split(' ') ?? [];
    expect(sender).toMatch(/^:/);

    await press(session, 'Đóng xuống khay');
    expect(await visibleToHost(session)).toEqual({ ok: true, value: false });

    // What a panel does on a click in the item's menu, over the menu's own bus interface.
    const menuPath = /objectpath '([^']+)'/.exec(
      gdbus(sender, itemPath, 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'Menu'),
    )?.[1];
    expect(menuPath).toBeTruthy();
    const layout = gdbus(sender, menuPath!, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
    const entries = [...layout.matchAll(/\((\d+), \{[^}]*'label': <'([^']*)'>/g)].map((m) => [Number(m[1]), m[2]] as const);
    expect(entries.map(([, label]) => label)).toEqual(['Mở Orvane', 'Chỉnh overlay', 'Thoát']);
    gdbus(sender, menuPath!, 'com.canonical.dbusmenu.Event', String(entries[0][0]), 'clicked', '<0>', '0');
    let shown = await session.evaluate(`window.__ORVANE__.invoke('shell:is_visible')`);
    for (let i = 0; i < 50 && !(shown.ok && shown.value === true); i++) {
      await sleep(100);
      shown = await session.evaluate(`window.__ORVANE__.invoke('shell:is_visible')`);
    }
    expect(shown).toEqual({ ok: true, value: true });
  });
});
