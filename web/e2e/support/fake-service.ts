// The program against the fake web service, for end-to-end tests and benchmarks: starting and
// stopping the helper programs (the service, a private Secret Service), the program through the
// driver pointed at the service, signing in, and pushing live messages.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { binary, Driver, logFile, processesOf, type Session } from './webdriver';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
export const fakeService = process.env.ORVANE_FAKE_SERVICE ?? path.join(path.dirname(binary), 'orvane-fake-service');
export const withKeyring = path.join(repo, 'host/tests/support/with-keyring');

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts a program in a process group of its own and resolves with its first line of output.
export function startWithFirstLine(command: string, args: string[]): Promise<{ child: ChildProcess; line: string }> {
  const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'], detached: true });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once('line', (line) => resolve({ child, line: line.trim() }));
    child.once('exit', (code) => reject(new Error(`${command} ended with ${code} before it was ready`)));
    child.once('error', reject);
  });
}

// Ends a program started above. The keyring session ends cleanly when its input closes; the
// service, and a session that does not end, get a stop signal to their process group.
export async function stop(child: ChildProcess | undefined, closeInput = false): Promise<void> {
  if (!child || child.exitCode !== null || child.pid === undefined) return;
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  if (closeInput) {
    child.stdin?.end();
    const timer = new Promise<'late'>((resolve) => setTimeout(() => resolve('late'), 5000));
    if ((await Promise.race([exited, timer])) !== 'late') return;
  }
  process.kill(-child.pid, 'SIGTERM');
  await exited;
}

export interface AgainstFake {
  serviceBase: string;
  driver: Driver;
  session: Session;
  // Closes the session and ends the program, the keyring and the service.
  stop(): Promise<void>;
}

// Starts the fake web service, a private session bus with an unlocked keyring, and the program
// (through the driver) pointed at the service, with the browser step fetched by the program
// itself. The program starts signed out. `options` adds to the program's environment, keeps its
// data folder in a given place (which then outlives the run) and passes arguments to the service.
export async function startAgainstFake(
  options: { env?: Record<string, string>; dataDir?: string; serviceArgs?: string[]; stderr?: string } = {},
): Promise<AgainstFake> {
  let service: ChildProcess | undefined;
  let keyring: ChildProcess | undefined;
  let driver: Driver | undefined;
  let session: Session | undefined;
  const stopAll = async () => {
    await session?.close().catch(() => {});
    await driver?.stop();
    await stop(keyring, true);
    await stop(service);
  };
  try {
    const fake = await startWithFirstLine(fakeService, options.serviceArgs ?? []);
    service = fake.child;
    // Alive until its input closes.
    const bus = await startWithFirstLine(withKeyring, ['sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; read -r _']);
    keyring = bus.child;
    driver = await Driver.start({
      dataDir: options.dataDir,
      env: { ORVANE_API: fake.line, ORVANE_TEST_URL_OPENER: 'fetch', DBUS_SESSION_BUS_ADDRESS: bus.line, ...options.env },
      stderr: options.stderr,
    });
    session = await driver.newSession();
    return { serviceBase: fake.line, driver, session, stop: stopAll };
  } catch (error) {
    await stopAll();
    throw error;
  }
}

// Signs in through the service's browser step, as the sign-in page's button does, and waits
// until the host reports the player signed in.
export async function signIn(session: Session, timeoutMs = 20_000): Promise<void> {
  const login = await session.evaluate(`window.__ORVANE__.invoke('login')`);
  if (!login.ok) throw new Error(`login failed: ${JSON.stringify(login.error)}`);
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    const status = await session.evaluate<{ loggedIn: boolean }>(`window.__ORVANE__.invoke('auth_status')`);
    if (status.ok && status.value.loggedIn) return;
    await sleep(100);
  }
  throw new Error(`not signed in after ${timeoutMs} ms`);
}

// Switches voice chat on or off in the player's settings, as the settings page does.
export async function setVoiceEnabled(session: Session, on: boolean): Promise<void> {
  const saved = await session.evaluate(
    `window.__ORVANE__.invoke('get_settings').then((s) => { s.voice.enabled = ${on}; return window.__ORVANE__.invoke('save_settings', { settings: s }) })`,
  );
  if (!saved.ok) throw new Error(`voice not switched ${on ? 'on' : 'off'}: ${JSON.stringify(saved.error)}`);
}

// Sends `body` to every open live connection of the service, `repeat` times back to back (see
// the service's "/__fake/live"); resolves with the number of connections that took it all.
export async function pushLive(serviceBase: string, body: string, repeat = 1): Promise<number> {
  const reply = await fetch(`${serviceBase}/__fake/live${repeat === 1 ? '' : `?repeat=${repeat}`}`, { method: 'POST', body });
  if (reply.status !== 204) throw new Error(`/__fake/live answered ${reply.status}: ${await reply.text()}`);
  return Number(reply.headers.get('x-live-connections'));
}

// As pushLive, once the service has counted a live connection: the page may see the feed open
// a moment before that.
export async function pushLiveWhenConnected(serviceBase: string, body: string, timeoutMs = 5000): Promise<number> {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const reached = await pushLive(serviceBase, body);
    if (reached > 0 || Date.now() >= until) return reached;
    await sleep(100);
  }
}

// The program the driver started: the one whose data folder is the driver's.
export function programPid(dataDir: string): number {
  for (const pid of processesOf(dataDir)) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').startsWith(binary + '\0')) return pid;
    } catch {
      // ended meanwhile
    }
  }
  throw new Error('the program is not running');
}

// The X window of the overlay of the program whose data folder is `dataDir` (without one, the
// first overlay on the display). Looked for by its program's process: a program of an earlier
// test may still be closing down on the same display.
export function overlayWindowOf(dataDir?: string): string {
  const owner = dataDir === undefined ? [] : ['--all', '--pid', String(programPid(dataDir))];
  return execFileSync('xdotool', ['search', ...owner, '--name', '^Orvane Overlay$'], { encoding: 'utf8' }).trim().split('\n')[0];
}

// The program's log file in its data folder, as far as it is written.
export function programLog(dataDir: string): string {
  const file = logFile(dataDir);
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
}

// Whether the process has ended (a zombie that its parent has not reaped yet has ended).
function ended(pid: number): boolean {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.startsWith('Z') ?? true;
  } catch {
    return true;
  }
}

// Sends SIGTERM to a program started through the driver and waits until it has ended; resolves
// with the milliseconds that took.
export async function terminate(pid: number, timeoutMs = 30_000): Promise<number> {
  const start = performance.now();
  process.kill(pid, 'SIGTERM');
  const until = Date.now() + timeoutMs;
  while (!ended(pid)) {
    if (Date.now() > until) throw new Error(`the program did not end within ${timeoutMs} ms of SIGTERM`);
    await sleep(20);
  }
  return performance.now() - start;
}

// Nanoseconds on a CPU (the scheduler's own count) of each of a process's threads, by thread id,
// with its name.
export function threadTimes(pid: number): Map<number, { name: string; ns: number }> {
  const out = new Map<number, { name: string; ns: number }>();
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
      const ns = Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
      out.set(Number(tid), { name, ns });
    } catch {
      // the thread ended
    }
  }
  return out;
}


// Builds one of the helper programs in tools/ (once per build folder) and gives its folder.
export function buildTool(name: string): string {
  const build = path.join(repo, 'build', name);
  execFileSync('cmake', ['-S', path.join(repo, 'tools', name), '-B', build], { stdio: 'ignore' });
  execFileSync('cmake', ['--build', build], { stdio: 'ignore' });
  return build;
}

// Starts the stand-in game (or a copy of it at `program`, another program to the overlay) and resolves
// once its window is mapped, with its X id and every line it prints (clicks, moves), kept as they
// come. Its window's place may be printed before its id.
export function startGame(args: string[], program = path.join(buildTool('fake-game'), 'TheIsleClient-Win64-Shipping.exe')): Promise<{ child: ChildProcess; window: string; lines: string[] }> {
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'], detached: true });
  const lines: string[] = [];
  return new Promise((resolve, reject) => {
    createInterface({ input: child.stdout! }).on('line', (raw) => {
      const line = raw.trim();
      lines.push(line);
      if (line.startsWith('ready ')) resolve({ child, window: line.split(' ')[1], lines });
    });
    child.once('exit', (code) => reject(new Error(`${program} ended with ${code} before its window showed`)));
    child.once('error', reject);
  });
}

// Starts the stand-in game and brings it to the front until the overlay shows over it;
// resolves with the game's process. Given the program's data folder, it watches that program's
// overlay: a program of an earlier test may still be closing down on the same display.
export async function startGameUnderOverlay(geometry = '1280x720+100+100', dataDir?: string): Promise<ChildProcess> {
  const started = await startGame(['--geometry', geometry]);
  const gameWindow = started.window;
  const overlay = overlayWindowOf(dataDir);
  const viewable = () => /IsViewable/.test(execFileSync('xwininfo', ['-id', overlay], { encoding: 'utf8' }));
  // Activation races the window manager now and then on a loaded machine: try again until the
  // overlay shows over the game. On two busy cores the program can take many seconds to notice the
  // game in front, so the limit is only there to end a test that would never pass.
  for (let i = 0; i < 400 && !viewable(); i++) {
    if (i % 10 === 0) {
      try {
        execFileSync('xdotool', ['windowactivate', '--sync', gameWindow], { stdio: 'ignore', timeout: 5000 });
      } catch {
        // tried again below
      }
    }
    await sleep(100);
  }
  if (!viewable()) throw new Error('the overlay did not show over the game');
  return started.child;
}

// How long the page took to answer a script, asked every 100 ms while `during` ran and `afterMs`
// after it: the times in milliseconds, shortest first.
export async function answerTimes(session: Session, during: Promise<unknown>, afterMs = 0): Promise<number[]> {
  let done = false;
  const times: number[] = [];
  const until = during.finally(() => sleep(afterMs)).then(() => (done = true));
  while (!done) {
    const at = performance.now();
    await session.evaluate('1');
    times.push(performance.now() - at);
    await sleep(100);
  }
  await until;
  return times.sort((a, b) => a - b);
}

/** The longest of `answerTimes`. */
export const slowestAnswer = async (session: Session, during: Promise<unknown>, afterMs: number) =>
  (await answerTimes(session, during, afterMs)).at(-1) ?? 0;
