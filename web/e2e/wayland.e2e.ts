// The program on a Wayland session, end to end, under a headless weston of its own. With XWayland
// the windows run on X11 through it, so the overlay window exists on the X display the games use;
// without an X display the launcher runs alone and says why. Either way SIGTERM ends it cleanly.
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { binary } from './support/webdriver';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function until<T>(what: string | (() => string), probe: () => T | undefined, timeoutMs = 30_000): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const found = probe();
    if (found !== undefined) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${typeof what === 'string' ? what : what()}`);
    await sleep(100);
  }
}

describe('on a Wayland session', () => {
  const started: ChildProcess[] = [];
  const folders: string[] = [];
  // Weston ends its XWayland and removes the X display's lock and socket on SIGTERM.
  afterEach(async () => {
    for (const child of started.splice(0).reverse()) {
      if (child.exitCode !== null || !child.pid) continue;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      process.kill(-child.pid, 'SIGTERM');
      if ((await Promise.race([exited, sleep(3000).then(() => 'late')])) === 'late') process.kill(-child.pid, 'SIGKILL');
    }
    for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
  });

  const folder = (prefix: string) => {
    const made = mkdtempSync(path.join(tmpdir(), prefix));
    folders.push(made);
    return made;
  };
  const start = (command: string, args: string[], env: NodeJS.ProcessEnv) => {
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    started.push(child);
    return child;
  };

  // A headless weston with XWayland on a socket of its own; answers the X display it announces.
  async function westonSession() {
    const runtime = folder('orvane-wayland-');
    let log = '';
    const weston = start(
      'weston',
      ['--backend=headless-backend.so', '--xwayland', '--socket=orvane-test', '--width=1600', '--height=1000'],
      { ...process.env, XDG_RUNTIME_DIR: runtime },
    );
    for (const stream of [weston.stdout!, weston.stderr!]) stream.on('data', (d: Buffer) => (log += d.toString()));
    const xDisplay = await until('weston to announce its X display', () => {
      if (weston.exitCode !== null) throw new Error(`weston ended: ${log}`);
      return /xserver listening on display (:\d+)/.exec(log)?.[1];
    });
    return { runtime, socket: 'orvane-test', xDisplay };
  }

  // Starts the program with `env`, waits for `line` in its log, checks `whileRunning`, then ends it
  // with SIGTERM: exit 0 and a complete log.
  async function runUntil(env: NodeJS.ProcessEnv, line: RegExp, whileRunning: (log: string) => Promise<void>) {
    const dataDir = folder('orvane-wayland-data-');
    const logFile = path.join(dataDir, 'Orvane/logs/orvane.log');
    const readLog = () => {
      try {
        return readFileSync(logFile, 'utf8');
      } catch {
        return '';
      }
    };
    const program = start(binary, [], { ...env, LOCALAPPDATA: dataDir });
    let stderr = '';
    program.stderr!.on('data', (d: Buffer) => (stderr += d.toString()));
    const exited = new Promise<number | null>((resolve) => program.once('exit', (code) => resolve(code)));
    await until(`the line ${line}`, () => {
      if (program.exitCode !== null) throw new Error(`the program ended with ${program.exitCode}: ${readLog()}${stderr}`);
      return line.test(readLog()) ? true : undefined;
    });
    await whileRunning(readLog());
    process.kill(program.pid!, 'SIGTERM');
    expect(await exited).toBe(0);
    const lines = readLog().trimEnd().split('\n');
    expect(lines[lines.length - 1]).toMatch(/\] stopped, exit code 0$/);
  }

  it('with XWayland runs its windows on X11, the overlay among them', async () => {
    const session = await westonSession();
    const env = { ...process.env, XDG_RUNTIME_DIR: session.runtime, WAYLAND_DISPLAY: session.socket, DISPLAY: session.xDisplay };
    await runUntil(env, /display backend in use: X11/, async (log) => {
      expect(log).toContain(`windows run on X11 through XWayland (${session.xDisplay})`);
      // A walk of the tree fails now and then while the program is still making and dropping its
      // windows (a child gone between the listing and the query of its name): that walk tells
      // nothing, so the probe walks again, and a timeout says what the last walk answered.
      let lastWalk = '';
      await until(() => `the overlay window on the XWayland display (last walk: ${lastWalk})`, () => {
        try {
          const tree = execFileSync('xwininfo', ['-root', '-tree', '-display', session.xDisplay], {
            encoding: 'utf8',
            stdio: ['ignore', 'pipe', 'pipe'],
          });
          lastWalk = 'no window named "Orvane Overlay"';
          return tree.includes('"Orvane Overlay"') ? true : undefined;
        } catch (error) {
          lastWalk = String((error as { stderr?: string }).stderr || error).trim();
          return undefined;
        }
      });
    });
  });

  it('without an X display runs the launcher alone and says why', async () => {
    const session = await westonSession();
    const env: NodeJS.ProcessEnv = { ...process.env, XDG_RUNTIME_DIR: session.runtime, WAYLAND_DISPLAY: session.socket };
    delete env.DISPLAY;
    await runUntil(env, /the overlay needs X11\/XWayland: running the launcher alone/, async (log) => {
      expect(log).toContain('display backend in use: GdkWaylandDisplay');
      expect(log).not.toContain('display backend in use: X11');
    });
  });
});
