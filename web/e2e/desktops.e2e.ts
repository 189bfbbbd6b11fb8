// The overlay on the desktops players run, end to end: one table of desktops, each started headless
// from Debian's packages (scripts/with-desktop), with the program signed in over the fake service's
// demo world and the stand-in game full screen. On each, in order: the overlay lies over the game
// at its place and size and its minimap shows on the screen; the game shows where the overlay
// draws nothing (the screen read as the compositor shows it); a click there reaches the game; the
// menu key opens the menu and the keyboard with it (a letter typed reaches the overlay, not the
// game); when each mode ends by Escape the keyboard focus is the game's own window again, with the
// pointer on an overlay box or over the game; a second start brings the launcher forward (from minimised, where the desktop has a
// minimise). Keys and clicks take the desktop's own input path where it has one (see
// support/desktops.ts). What each desktop showed is printed as one table at the end and written to
// build/e2e-artifacts/desktops.md (or ORVANE_E2E_ARTIFACTS), with a screenshot of each desktop.
// ORVANE_DESKTOPS=kwin,i3 runs only the rows of those ids.
import { execFileSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { programPid, signIn, startAgainstFake, startGame, stop, type AgainstFake } from './support/fake-service';
import { startDesktop, type Desktop, type InputPath, type Point, type Rgb, type ScreenReader } from './support/desktops';
import { windowAt as geometry, x } from './support/game';
import { capture, type Capture } from './support/screen';
import { until } from './support/until';
import { binary, type Session } from './support/webdriver';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? path.join(repo, 'build/e2e-artifacts');
const GAME: Rgb = [0x2e, 0x4a, 0x3d];
const near = (a: number[], b: number[], tolerance = 6) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
// The screen scripts/with-desktop gives (its default), which the full-screen game fills.
const SCREEN = { width: 1280, height: 720 };
// Every wait below ends when its condition holds; the limit only ends one that never would, even
// on two busy cores.
const LIMIT_MS = 20_000;

const checks = [
  'overlay at the game’s place and size',
  'see-through where it draws nothing',
  'a click reaches the game',
  'the menu key takes the keyboard',
  'the keyboard goes back to the game',
  'a second start brings the launcher forward',
] as const;
type Check = (typeof checks)[number];

interface Row {
  // As the table names it.
  name: string;
  // A short name, as ORVANE_DESKTOPS names the row.
  id: string;
  // The set-up of scripts/with-desktop.
  desktop: string;
  screen?: ScreenReader;
  input?: InputPath;
  // What the stand-in game asks for besides the whole screen.
  game?: string[];
  // Where the desktop has no minimise, why: the launcher then waits behind the full-screen game.
  noMinimise?: string;
  // Where the desktop answers a window's asking for the focus only by marking it urgent, why:
  // then the second start must leave the launcher marked so.
  urgentOnly?: string;
  // Where the window manager now and then loses its own restack, why: its stacking list then names
  // the launcher topmost while the server still shows the game's frame over it. The second start
  // passes on the manager's word where the screen disagrees, and the table says so.
  restackLost?: string;
  // A note on the row's set-up, printed with the table.
  note?: string;
  // Checks known to fail on this desktop until the program is mended, with what goes wrong: they
  // run all the same, and pass the run only while they fail (one that holds fails the run, so
  // its mark is taken off).
  knownFailing?: Partial<Record<Check, string>>;
  // Checked once the game is full screen: the set-up is what the row says.
  setUp?: (desktop: Desktop) => Promise<unknown>;
}

const secondStart = checks[5];
const rows: Row[] = [
  { name: 'xfwm4, compositor on', id: 'xfwm4', desktop: 'xfwm4' },
  { name: 'xfwm4, compositor off', id: 'xfwm4-nocomp', desktop: 'xfwm4-nocomp' },
  {
    name: 'kwin_x11, OpenGL',
    id: 'kwin',
    desktop: 'kwin',
    setUp: (d) => until('KWin compositing', () => kwinCompositing(d), (on) => on),
  },
  {
    name: 'kwin_x11, compositing bypassed by the game',
    id: 'kwin-bypass',
    desktop: 'kwin',
    game: ['--bypass-compositor'],
    note: 'the game sets _NET_WM_BYPASS_COMPOSITOR, as SDL games do; KWin suspends compositing while it is full screen',
    setUp: (d) => until('KWin’s compositing suspended', () => kwinCompositing(d), (on) => !on),
  },
  { name: 'mutter (X11)', id: 'mutter', desktop: 'mutter' },
  { name: 'i3', id: 'i3', desktop: 'i3', noMinimise: 'i3 has no minimise' },
  { name: 'bspwm', id: 'bspwm', desktop: 'bspwm', noMinimise: 'bspwm has no minimise' },
  {
    name: 'awesome',
    id: 'awesome',
    desktop: 'awesome',
    restackLost: 'awesome under load now and then leaves its restack of the frames unsent (seen 1 run in 5 beside stress-ng)',
  },
  { name: 'IceWM', id: 'icewm', desktop: 'icewm' },
  {
    name: 'sway + XWayland',
    id: 'sway',
    desktop: 'sway',
    screen: 'grim',
    input: 'sway',
    noMinimise: 'sway has no minimise',
    note: 'keys through a virtual keyboard of sway’s (tools/virtual-keyboard), as a player’s; clicks through XWayland’s test extension (no tool in Debian makes a virtual pointer)',
    urgentOnly: 'sway’s default focus_on_window_activation only marks a window urgent',
  },
  {
    name: 'kwin_wayland + XWayland',
    id: 'kwin-wayland',
    desktop: 'kwin-wayland',
    screen: 'kwin',
    note: 'keys and clicks through XWayland’s test extension: no tool in Debian types through KWin’s own input',
  },
  {
    name: 'gnome-shell (Wayland) + XWayland',
    id: 'gnome-shell',
    desktop: 'gnome-shell',
    screen: 'gnome',
    note: 'keys and clicks through XWayland’s test extension, as on kwin_wayland',
  },
];

// What each desktop showed, by row and check: ✓, or ✗ and what went wrong.
const measured = new Map<string, Map<Check, string>>();
const chosen = process.env.ORVANE_DESKTOPS?.split(',').map((s) => s.trim());
const table = rows.filter((r) => !chosen || chosen.includes(r.id));

// Whether KWin composites now, as it answers on its bus.
function kwinCompositing(desktop: Desktop): boolean {
  const answer = execFileSync('qdbus', ['org.kde.KWin', '/Compositor', 'org.freedesktop.DBus.Properties.Get', 'org.kde.kwin.Compositing', 'active'], {
    encoding: 'utf8',
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: desktop.env.ORVANE_DESKTOP_BUS },
  }).trim();
  return answer === 'true';
}

// Whether sway marks the X window urgent.
function swayUrgent(window: string): boolean {
  type Node = { window?: number; urgent?: boolean; nodes?: Node[]; floating_nodes?: Node[] };
  const find = (n: Node): Node | undefined =>
    String(n.window) === window ? n : [...(n.nodes ?? []), ...(n.floating_nodes ?? [])].map(find).find(Boolean);
  return find(JSON.parse(execFileSync('swaymsg', ['-t', 'get_tree'], { encoding: 'utf8' })))?.urgent === true;
}

describe.each(table)('on $name', (row) => {
  let desktop: Desktop;
  let running: AgainstFake;
  let session: Session;
  let game: ChildProcess;
  let gameWindow = '';
  let gameLines: string[] = [];
  let overlayWindow = '';
  let mainHandle = '';
  let overlayHandle = '';
  const results = new Map<Check, string>();
  measured.set(row.name, results);
  // What the second start's check saw that its row's marks allow, for the table.
  let secondStartSeen = '';
  const file = row.id;
  // A point of the game outside every box the overlay draws (low on the left, where neither the
  // blocks nor the cards of the demo world go), in screen coordinates.
  const gamePoint: Point = { x: 160, y: 600 };
  // The middle of the minimap, one of the boxes the overlay draws (found by the first check).
  let boxPoint: Point | undefined;

  const inOverlay = async <T>(script: string): Promise<T> => {
    await running.driver.request('POST', `/session/${session.id}/window`, { handle: overlayHandle });
    try {
      return await session.execute<T>(script);
    } finally {
      await running.driver.request('POST', `/session/${session.id}/window`, { handle: mainHandle });
    }
  };
  const menuShown = () => inOverlay<boolean>(`return document.querySelector('nav[aria-label="Menu overlay"]')?.getAttribute('aria-hidden') === 'false'`);
  const gameGot = (prefix: string) => gameLines.filter((l) => l.startsWith(prefix)).length;
  const activeWindow = () => {
    const answer = x('xprop', '-root', '_NET_ACTIVE_WINDOW');
    const id = /window id # (0x[0-9a-f]+)/.exec(answer)?.[1];
    return id ? String(Number(id)) : '';
  };
  const iconic = (window: string) => x('xprop', '-id', window, 'WM_STATE').includes('Iconic');
  // Whether the screen shows the window's own pixels (as X keeps them for it) at most points of a
  // grid over it: false for a window that is mapped but stays behind another.
  const onScreen = (window: string) => {
    const g = geometry(window);
    let own: Capture;
    try {
      own = capture(window);
    } catch {
      return false;
    }
    const points: Point[] = [];
    for (let i = 1; i <= 5; i++) for (let j = 1; j <= 5; j++) points.push({ x: Math.round((g.width * i) / 6), y: Math.round((g.height * j) / 6) });
    const shown = desktop.pixels(points.map((p) => ({ x: g.x + p.x, y: g.y + p.y })));
    return points.filter((p, i) => near(shown[i], own.rgb(p.x, p.y), 12)).length >= 20;
  };

  // Runs one check and writes what it showed into the table.
  const cell = (check: Check, body: () => Promise<void>) => {
    const known = row.knownFailing?.[check];
    (known ? it.fails : it)(check, async () => {
      try {
        await body();
        const how = [row.noMinimise && `${row.noMinimise}: from behind the game`, row.urgentOnly && `${row.urgentOnly}: marked urgent`, secondStartSeen]
          .filter(Boolean)
          .join('; ');
        results.set(check, known ? `✓ (marked as known to fail: take the mark off)` : check === secondStart && how ? `✓ (${how})` : '✓');
      } catch (error) {
        const message = String((error as Error).message ?? error).split('\n')[0];
        results.set(check, known ? `✗ known: ${known} (${message})` : `✗ ${message}`);
        try {
          desktop.shoot(path.join(artifacts, `desktop-${file}-${checks.indexOf(check) + 1}-failed.png`));
        } catch {
          // the screen could not be read: the error above says more
        }
        throw error;
      }
    }, 90_000);
  };

  beforeAll(async () => {
    mkdirSync(artifacts, { recursive: true });
    desktop = await startDesktop(row.desktop, row.screen ?? 'x11', row.input ?? 'xtest');
    // The program on the desktop's own session bus where it has one, as in a player's session
    // (KWin tells there whether it composites, and a keyring holds the sign-in).
    const bus = desktop.env.ORVANE_DESKTOP_BUS;
    running = await startAgainstFake({ serviceArgs: ['--world'], env: bus ? { DBUS_SESSION_BUS_ADDRESS: bus } : {} });
    session = running.session;
    await signIn(session);
    mainHandle = await running.driver.request<string>('GET', `/session/${session.id}/window`);
    const handles = await running.driver.request<string[]>('GET', `/session/${session.id}/window/handles`);
    overlayHandle = handles.find((h) => h !== mainHandle)!;
    await inOverlay(`window.__keys = []; document.addEventListener('keydown', (e) => window.__keys.push(e.key));
      window.__modes = {};
      for (const mode of ['menu', 'bigmap', 'edit']) window.__ORVANE__.listen('overlay://' + mode, (on) => { window.__modes[mode] = on; });`);
    overlayWindow = x('xdotool', 'search', '--all', '--pid', String(programPid(running.driver.dataDir)), '--name', '^Orvane Overlay$').split('\n')[0];
    const started = await startGame(['--fullscreen', '--geometry', `${SCREEN.width}x${SCREEN.height}+0+0`, ...(row.game ?? [])]);
    game = started.child;
    gameWindow = started.window;
    gameLines = started.lines;
    await until('the game full screen', () => geometry(gameWindow), (g) => g.viewable && g.width === SCREEN.width && g.height === SCREEN.height);
    desktop.focus(gameWindow);
    await row.setUp?.(desktop);
  }, 180_000);

  afterAll(async () => {
    try {
      desktop?.shoot(path.join(artifacts, `desktop-${file}.png`));
    } catch {
      // a desktop that could not be read has failed a check already
    }
    await stop(game);
    await running?.stop();
    await desktop?.stop();
    // A program stuck on its desktop takes the driver's whole wait for a command, then its own
    // wait for the program to end, before this may go on.
  }, 120_000);

  cell('overlay at the game’s place and size', async () => {
    const want = geometry(gameWindow);
    // A desktop may take the game out of focus at start: the player's click on it brings it back.
    let tries = 0;
    await until('the overlay shown over the game', () => {
      if (++tries % 30 === 0) desktop.focus(gameWindow);
      return geometry(overlayWindow);
    }, (g) => g.viewable && g.x === want.x && g.y === want.y && g.width === want.width && g.height === want.height);
    // And its drawing on the screen: most of the minimap's points are not the game's colour.
    await running.driver.request('POST', `/session/${session.id}/window`, { handle: overlayHandle });
    let map: { x: number; y: number; w: number; h: number };
    try {
      await session.waitFor(`document.querySelector('[data-block="Minimap"] canvas')`, LIMIT_MS);
      map = await session.execute(`const r = document.querySelector('[data-block="Minimap"] canvas').getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }`);
    } finally {
      await running.driver.request('POST', `/session/${session.id}/window`, { handle: mainHandle });
    }
    const grid: Point[] = [];
    for (let i = 1; i <= 4; i++) for (let j = 1; j <= 4; j++) grid.push({ x: Math.round(want.x + map.x + (map.w * i) / 5), y: Math.round(want.y + map.y + (map.h * j) / 5) });
    await until('the minimap on the screen', () => desktop.pixels(grid).filter((c) => !near(c, GAME, 12)).length, (n) => n >= grid.length / 2);
    boxPoint = { x: Math.round(want.x + map.x + map.w / 2), y: Math.round(want.y + map.y + map.h / 2) };
  });

  // The two checks below tell something only while the overlay shows over the game.
  const overlayShown = () => expect(geometry(overlayWindow).viewable, 'the overlay shown over the game').toBe(true);

  cell('see-through where it draws nothing', async () => {
    overlayShown();
    await until(`the game’s colour at ${gamePoint.x},${gamePoint.y} (want ${GAME})`, () => desktop.pixels([gamePoint])[0], (c) => near(c, GAME));
  });

  cell('a click reaches the game', async () => {
    overlayShown();
    const before = gameGot('button');
    desktop.click(gamePoint);
    await until('the game’s report of the click', () => gameGot('button'), (n) => n > before);
    // In the game's own coordinates: a desktop may keep its bar above a full-screen game (awesome's
    // packaged set-up does).
    const g = geometry(gameWindow);
    expect(gameLines.filter((l) => l.startsWith('button')).at(-1)).toBe(`button 1 ${gamePoint.x - g.x} ${gamePoint.y - g.y}`);
  });

  cell('the menu key takes the keyboard', async () => {
    await inOverlay('window.__keys.length = 0');
    const keysBefore = gameGot('key b');
    await desktop.press('F8');
    try {
      await until('the menu open', menuShown, (shown) => shown);
      await desktop.press('b');
      // The letter lands somewhere: in the overlay's page, or in the game.
      const where = await until('the letter b in the overlay or the game', async () => ({
        overlay: (await inOverlay<string[]>('return window.__keys')).includes('b'),
        game: gameGot('key b') > keysBefore,
      }), (w) => w.overlay || w.game);
      expect(where, 'where the letter b typed with the menu open went').toEqual({ overlay: true, game: false });
      await desktop.press('Escape');
      await until('the menu closed by Escape', menuShown, (shown) => !shown);
    } finally {
      // Closed for the next check, whatever happened above.
      if (await menuShown()) await inOverlay(`window.__ORVANE__.invoke('set_overlay_menu', { on: false })`);
    }
  });

  // Each interactive mode ended by Escape with the pointer where the player left it: on one of
  // the overlay's boxes, or over the game. The keyboard focus must then be on the game's own
  // window: not on the root window (where keys go to whatever the pointer is over), nor left with
  // the overlay.
  const focusedWindow = () => x('xdotool', 'getwindowfocus', '-f').trim();
  const modeOn = (mode: string) => inOverlay<boolean>(`return window.__modes[${JSON.stringify(mode)}] === true`);
  const endings = [
    { mode: 'menu', start: () => desktop.press('F8'), pointer: 'box' },
    { mode: 'menu', start: () => desktop.press('F8'), pointer: 'game' },
    { mode: 'bigmap', start: () => desktop.press('m'), pointer: 'box' },
    // Placement, as the tray's item starts it (its shortcut has modifiers, which sway's virtual
    // keyboard here does not type).
    { mode: 'edit', start: () => inOverlay(`window.__ORVANE__.invoke('set_overlay_edit', { on: true })`), pointer: 'box' },
  ] as const;
  cell('the keyboard goes back to the game', async () => {
    overlayShown();
    expect(boxPoint, 'the minimap found by the first check').toBeDefined();
    for (const ending of endings) {
      const where = `${ending.mode} ended with the pointer over ${ending.pointer === 'box' ? 'an overlay box' : 'the game'}`;
      const at = ending.pointer === 'box' ? boxPoint! : gamePoint;
      x('xdotool', 'mousemove', String(at.x), String(at.y));
      await until('the game in front', activeWindow, (w) => w === gameWindow);
      try {
        await ending.start();
        await until(`${ending.mode} on`, () => modeOn(ending.mode), (on) => on);
        await desktop.press('Escape');
        await until(`${ending.mode} ended by Escape`, () => modeOn(ending.mode), (on) => !on);
      } finally {
        if (await modeOn(ending.mode)) await inOverlay(`window.__ORVANE__.invoke('set_overlay_${ending.mode}', { on: false })`);
      }
      await until(`the keyboard focus on the game’s window (${where})`, focusedWindow, (w) => w === gameWindow);
      await inOverlay('window.__keys.length = 0');
      const before = gameGot('key b');
      await desktop.press('b');
      await until(`the letter b in the game (${where})`, () => gameGot('key b'), (n) => n > before);
      expect(await inOverlay<string[]>('return window.__keys'), `keys the overlay got (${where})`).not.toContain('b');
    }
  });

  cell('a second start brings the launcher forward', async () => {
    // The launcher's window: of the program's windows named so, the one the window manager
    // manages (GTK's group leader carries the program's name too). A window that goes while the
    // search reads it (the desktop's own come and go) fails the search, which is then asked again.
    const managed = () => {
      try {
        return x('xdotool', 'search', '--all', '--pid', String(programPid(running.driver.dataDir)), '--name', '^Orvane$')
          .split('\n')
          .find((w) => /WM_STATE\(WM_STATE\)/.test(x('xprop', '-id', w, 'WM_STATE')));
      } catch (e) {
        return `not found: ${(e as Error).message}`;
      }
    };
    const launcher = await until('the launcher’s window, managed', managed, (w) => w !== undefined && !w.startsWith('not found'), LIMIT_MS);
    if (!row.noMinimise) {
      x('xdotool', 'windowminimize', launcher!);
      await until('the launcher minimised', () => iconic(launcher!), (i) => i);
    }
    desktop.focus(gameWindow);
    await until('the game in front', activeWindow, (w) => w === gameWindow);
    execFileSync(binary, [], { env: { ...process.env, LOCALAPPDATA: running.driver.dataDir }, stdio: 'ignore' });
    if (row.urgentOnly) {
      await until('the launcher marked urgent by sway', () => swayUrgent(launcher!), (urgent) => urgent);
      return;
    }
    // The manager's restack lost: its own stacking list (bottom first) names the launcher
    // topmost, while the server stacks the game's frame over the launcher's.
    const restackLost = () => {
      const ids = x('xprop', '-root', '_NET_CLIENT_LIST_STACKING').match(/0x[0-9a-f]+/g) ?? [];
      if (ids.length === 0 || String(Number(ids[ids.length - 1])) !== launcher) return false;
      // A window's ancestor among the root's children: its frame.
      const topLevel = (window: string) => {
        for (let w = Number(window); ; ) {
          const parent = /Parent window id: (0x[0-9a-f]+)(.*)/.exec(x('xwininfo', '-id', String(w), '-children'));
          if (!parent || parent[2].includes('(the root window)')) return w;
          w = Number(parent[1]);
        }
      };
      // The root's children, topmost first.
      const order = [...x('xwininfo', '-root', '-children').matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((m) => Number(m[1]));
      const [gameAt, launcherAt] = [order.indexOf(topLevel(gameWindow)), order.indexOf(topLevel(launcher!))];
      return gameAt >= 0 && launcherAt >= 0 && gameAt < launcherAt;
    };
    const seen = await until('the launcher shown and in front', () => {
      const g = geometry(launcher!);
      const shown = { viewable: g.viewable, iconic: iconic(launcher!), active: activeWindow() === launcher, onScreen: onScreen(launcher!) };
      return { ...shown, restackLost: !shown.onScreen && row.restackLost ? restackLost() : undefined };
    }, (s) => s.viewable && !s.iconic && s.active && (s.onScreen || s.restackLost === true));
    if (!seen.onScreen) secondStartSeen = `${row.restackLost}: this run, the manager named the launcher topmost while the server kept the game's frame over it`;
  });
});

afterAll(() => {
  const head = `| check | ${table.map((r) => r.name).join(' | ')} |`;
  const rule = `|---|${table.map(() => '---').join('|')}|`;
  const lines = checks.map((c) => `| ${c} | ${table.map((r) => (measured.get(r.name)?.get(c) ?? 'not run').replace(/\|/g, '\\|')).join(' | ')} |`);
  const notes = table.filter((r) => r.note).map((r) => `- ${r.name}: ${r.note}`);
  const text = [head, rule, ...lines, '', ...notes].join('\n');
  console.log(`the overlay on each desktop:\n${text}`);
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(path.join(artifacts, 'desktops.md'), `${text}\n`);
});
