// The desktops players run, each started headless by scripts/with-desktop, with what a test needs
// to act on them as a player would: the screen as the compositor shows it, and the pointer and the
// keyboard through the desktop's own input path where it has one.
import { execFileSync, type ChildProcess } from 'node:child_process';
import { copyFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildTool, startWithFirstLine, stop } from './fake-service';
import { x } from './game';
import { decodePng } from './png';
import { captureScreen, screenPixels, writePng } from './screen';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export type Rgb = [number, number, number];
export type Point = { x: number; y: number };

// How the screen is read: X11's own image of the root window (with a compositor, what it painted),
// sway's screen copy (grim), or KWin's or GNOME Shell's screenshot over the desktop's bus. On
// XWayland the root window holds nothing the player sees.
export type ScreenReader = 'x11' | 'grim' | 'kwin' | 'gnome';
// How the pointer and keys reach the desktop: the X server's test extension (on XWayland it stays
// inside XWayland: the compositor sees none of it), or on sway keys through a virtual keyboard of
// the compositor's (tools/virtual-keyboard, with a whole US keymap), as a player's keyboard, and
// clicks still through XWayland's test extension (a seat with no pointer device gives XWayland no
// pointer, and no tool in Debian makes a virtual one).
export type InputPath = 'xtest' | 'sway';

export interface Desktop {
  name: string;
  env: Record<string, string>;
  pixels(points: Point[]): Rgb[];
  click(at: Point): void;
  // A key held long enough for the program's key poll to see it.
  press(key: string): Promise<void>;
  // Asks the desktop to give a window the focus, as a player's click on it would.
  focus(window: string): void;
  // The whole screen as a PNG file, for a look.
  shoot(file: string): void;
  stop(): Promise<void>;
}

// The variables the desktop's command finds (see scripts/with-desktop).
const shared = ['DISPLAY', 'XAUTHORITY', 'WAYLAND_DISPLAY', 'XDG_RUNTIME_DIR', 'SWAYSOCK', 'ORVANE_DESKTOP_BUS'] as const;

// A binary PPM (P6) as pixels.
function ppm(data: Buffer) {
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(data.toString('latin1', 0, 32))!;
  const width = Number(header[1]);
  const start = header[0].length;
  return (p: Point): Rgb => {
    const at = start + (p.y * width + p.x) * 3;
    return [data[at], data[at + 1], data[at + 2]];
  };
}

// Starts `name` (a set-up of scripts/with-desktop) and points this process's X and Wayland
// variables at it until it is stopped, so the helpers that start programs and read windows act on
// it.
export async function startDesktop(name: string, reader: ScreenReader, input: InputPath): Promise<Desktop> {
  const saved = Object.fromEntries(shared.map((k) => [k, process.env[k]]));
  const started = await startWithFirstLine(path.join(repo, 'scripts/with-desktop'), [
    name,
    'sh',
    '-c',
    `printf '%s\\t' ${shared.map((k) => `"$${k}"`).join(' ')}; echo; read -r _`,
  ]);
  const child: ChildProcess = started.child;
  const values = started.line.split('\t');
  const env: Record<string, string> = {};
  shared.forEach((k, i) => {
    if (values[i]) env[k] = values[i];
  });
  for (const k of shared) delete process.env[k];
  Object.assign(process.env, env);
  // The desktop's own bus is for talking to the desktop; the program gets one of its own.
  delete process.env.ORVANE_DESKTOP_BUS;
  const onDesktopBus = { ...process.env, DBUS_SESSION_BUS_ADDRESS: env.ORVANE_DESKTOP_BUS ?? '' };
  const swaymsg = (...args: string[]) => execFileSync('swaymsg', args, { encoding: 'utf8' });

  // KWin writes its screenshot to a file of its own choosing and answers with its name; GNOME Shell
  // to the file it is given.
  let shots = 0;
  const busShot = <T>(use: (file: string) => T): T => {
    let file = path.join(tmpdir(), `orvane-desktop-shot-${process.pid}-${shots++}.png`);
    if (reader === 'kwin') {
      file = execFileSync('qdbus', ['org.kde.KWin', '/Screenshot', 'org.kde.kwin.Screenshot.screenshotFullscreen'], { encoding: 'utf8', env: onDesktopBus }).trim();
    } else {
      execFileSync('gdbus', ['call', '--session', '--dest', 'org.gnome.Shell.Screenshot', '--object-path', '/org/gnome/Shell/Screenshot',
        '--method', 'org.gnome.Shell.Screenshot.Screenshot', 'false', 'false', file], { env: onDesktopBus, stdio: 'ignore' });
    }
    try {
      return use(file);
    } finally {
      rmSync(file, { force: true });
    }
  };
  const pixels = (points: Point[]): Rgb[] => {
    if (reader === 'x11') return screenPixels(points);
    if (reader === 'grim') {
      const at = ppm(execFileSync('grim', ['-t', 'ppm', '-'], { maxBuffer: 64 << 20 }));
      return points.map(at);
    }
    return busShot((file) => {
      const image = decodePng(readFileSync(file));
      return points.map((p) => image.rgb(p.x, p.y));
    });
  };
  const shoot = (file: string) => {
    if (reader === 'x11') writePng(file, captureScreen());
    else if (reader === 'grim') execFileSync('grim', [file]);
    else busShot((shot) => copyFileSync(shot, file));
  };

  const click = (at: Point) => {
    // Without --sync, which waits for a motion that never comes when the pointer is already there.
    x('xdotool', 'mousemove', String(at.x), String(at.y), 'click', '1');
  };

  let keyboard = '';
  // The program's key poll samples every 25 ms: a press is held longer than that.
  const press = async (key: string) => {
    if (input === 'sway') {
      keyboard ||= path.join(buildTool('virtual-keyboard'), 'virtual-keyboard');
      execFileSync(keyboard, [key]);
      return;
    }
    x('xdotool', 'keydown', key);
    await sleep(120);
    x('xdotool', 'keyup', key);
  };

  const focus = (window: string) => {
    if (input === 'sway') {
      swaymsg(`[id=${window}] focus`);
      return;
    }
    try {
      execFileSync('xdotool', ['windowactivate', '--sync', window], { stdio: 'ignore', timeout: 5000 });
    } catch {
      // a desktop that does not answer is seen by the check that follows
    }
  };

  return {
    name,
    env,
    pixels,
    click,
    press,
    focus,
    shoot,
    async stop() {
      await stop(child, true);
      for (const k of shared) {
        if (saved[k] === undefined) delete process.env[k];
        else process.env[k] = saved[k];
      }
    },
  };
}
