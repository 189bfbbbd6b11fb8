// A small W3C WebDriver client for WebKitWebDriver, which starts the real program with
// automation allowed and drives its webviews.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { closeSync, existsSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { environment } from './processes';

export const binary = process.env.ORVANE_BINARY ?? fileURLToPath(new URL('../../../build/host/orvane', import.meta.url));

async function freePort(): Promise<number> {
  const server = net.createServer();
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as net.AddressInfo;
  await new Promise<void>((resolve) => server.close(() => resolve()));
  return port;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export class WebDriverError extends Error {}

// A command that has not been answered in this time is taken for hung. Starting the program (a new
// session) may take longer on a busy machine; every other command answers in seconds.
const COMMAND_LIMIT_MS = 40_000;
const SESSION_LIMIT_MS = 120_000;

// The processes that run with `dataDir` as their data folder: the driver, the program it started
// and the program's web processes.
export function processesOf(dataDir: string): number[] {
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        return environment(pid).includes(`LOCALAPPDATA=${dataDir}`);
      } catch {
        return false; // ended meanwhile, or not ours to read
      }
    })
    .map(Number);
}

// The program's log file in its data folder.
export const logFile = (dataDir: string) => path.join(dataDir, 'Orvane', 'logs', 'orvane.log');

// What the processes that run with `dataDir` as their data folder (the program and its web
// processes) are doing: each thread's state and, where it sleeps, the kernel function it waits
// in; then the end of the program's log. Read when a command hangs, to tell a program that is
// stuck from one that is busy.
export function describeProcesses(dataDir: string): { mains: string; detail: string } {
  const mains: string[] = [];
  const lines: string[] = [];
  for (const pid of processesOf(dataDir)) {
    try {
      const threads = readdirSync(`/proc/${pid}/task`).map((tid) => {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const state = stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3);
        let wchan = '';
        try {
          wchan = readFileSync(`/proc/${pid}/task/${tid}/wchan`, 'utf8');
        } catch {
          // not readable here
        }
        return `${name}:${state}${wchan && wchan !== '0' ? `@${wchan}` : ''}`;
      });
      mains.push(`${pid}=${threads[0]}`);
      lines.push(`${pid}: ${threads.join(' ')}`);
      // ORVANE_E2E_BACKTRACE=1 adds every thread's stack (gdb), for a stall looked into by hand.
      if (process.env.ORVANE_E2E_BACKTRACE === '1') {
        try {
          lines.push(execFileSync('gdb', ['-p', String(pid), '-batch', '-ex', 'thread apply all bt 30'], { encoding: 'utf8', timeout: 120_000, stdio: ['ignore', 'pipe', 'ignore'] }));
        } catch (e) {
          lines.push(`no stacks of ${pid}: ${(e as Error).message}`);
        }
      }
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  const log = logFile(dataDir);
  if (existsSync(log)) lines.push('log:', ...readFileSync(log, 'utf8').trimEnd().split('\n').slice(-15));
  return { mains: mains.join(' ') || 'nothing running', detail: lines.join('\n') };
}

// Waits until the program the driver started (and its web processes) have exited: they close down
// on their own once the driver has gone, but a program still closing down would keep its windows on
// the display the next test shares, its lock on a data folder a next session reuses, and its log
// open in a folder about to be removed. One that outlives the wait is told to stop, then killed.
export async function endProgramsOf(dataDir: string): Promise<void> {
  const gone = async (ms: number) => {
    const until = Date.now() + ms;
    while (processesOf(dataDir).length > 0) {
      if (Date.now() > until) return false;
      await sleep(50);
    }
    return true;
  };
  if (await gone(15_000)) return;
  for (const signal of ['SIGTERM', 'SIGKILL'] as const) {
    const left = processesOf(dataDir);
    console.warn(`the program of ${dataDir} outlived its driver: ${signal} to ${left.join(' ')}`);
    for (const pid of left) {
      try {
        process.kill(pid, signal);
      } catch {
        // ended meanwhile
      }
    }
    if (await gone(5_000)) return;
  }
}

export class Driver {
  private constructor(
    private readonly process: ChildProcess,
    private readonly base: string,
    readonly dataDir: string,
    private readonly ownsDataDir: boolean,
  ) {}

  // Starts WebKitWebDriver with the program's data folder under a fresh (or the given) folder.
  // `stderr` names a file that takes what the program and its web processes write to their
  // standard error (the engine's own logs), for a measurement.
  static async start(options: { dataDir?: string; env?: Record<string, string>; stderr?: string } = {}): Promise<Driver> {
    const ownsDataDir = options.dataDir === undefined;
    const dataDir = options.dataDir ?? mkdtempSync(path.join(os.tmpdir(), 'orvane-e2e-'));
    const port = await freePort();
    const errors = options.stderr ? openSync(options.stderr, 'a') : 'pipe';
    const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: { ...process.env, LOCALAPPDATA: dataDir, ...options.env },
      stdio: ['ignore', 'ignore', errors],
    });
    if (typeof errors === 'number') closeSync(errors); // the child has its own copy
    // Read and let go: a full pipe would stall the program at its next line on standard error.
    else child.stderr?.resume();
    const driver = new Driver(child, `http://127.0.0.1:${port}`, dataDir, ownsDataDir);
    for (let i = 0; i < 100; i++) {
      try {
        const res = await fetch(`${driver.base}/status`);
        if (res.ok) return driver;
      } catch {
        // not listening yet
      }
      await sleep(100);
    }
    child.kill();
    throw new WebDriverError('WebKitWebDriver did not start');
  }

  async request<T>(method: string, route: string, body?: unknown): Promise<T> {
    const limit = route === '/session' ? SESSION_LIMIT_MS : COMMAND_LIMIT_MS;
    let res: Response;
    try {
      res = await fetch(`${this.base}${route}`, {
        method,
        headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(limit),
      });
    } catch (e) {
      if ((e as Error).name !== 'TimeoutError') throw e;
      const { mains, detail } = describeProcesses(this.dataDir);
      throw new WebDriverError(`${method} ${route}: no answer in ${limit / 1000} s; main threads ${mains}\n${detail}`);
    }
    const json = (await res.json()) as { value: T & { error?: string; message?: string } };
    if (!res.ok) {
      throw new WebDriverError(`${method} ${route}: ${json.value?.error}: ${json.value?.message}`);
    }
    return json.value;
  }

  // The program allows automation only with --automation and the driver's inspector address.
  async newSession(args: string[] = [], browser = binary): Promise<Session> {
    const value = await this.request<{ sessionId: string }>('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: browser, args: ['--automation', ...args] } } },
    });
    return new Session(this, value.sessionId);
  }

  async stop(): Promise<void> {
    const exited = new Promise((resolve) => this.process.once('exit', resolve));
    this.process.kill();
    await exited;
    await endProgramsOf(this.dataDir);
    if (!this.ownsDataDir) return;
    // ORVANE_E2E_KEEP_DATA=1 keeps the program's data folder (its log among it) for a look.
    if (process.env.ORVANE_E2E_KEEP_DATA === '1') {
      console.log(`kept ${this.dataDir}`);
      return;
    }
    // The program and its web processes can outlive the driver by a while on a busy machine,
    // still writing their logs: a folder that will not go is left in the temporary folder with a
    // warning, not counted against the test that used it.
    try {
      rmSync(this.dataDir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    } catch (e) {
      console.warn(`left ${this.dataDir}: ${(e as Error).message}`);
    }
  }
}

export class Session {
  constructor(
    private readonly driver: Driver,
    readonly id: string,
  ) {}

  private call<T>(method: string, route: string, body?: unknown): Promise<T> {
    return this.driver.request<T>(method, `/session/${this.id}${route}`, body);
  }

  navigate(url: string): Promise<void> {
    return this.call('POST', '/url', { url });
  }

  title(): Promise<string> {
    return this.call('GET', '/title');
  }

  url(): Promise<string> {
    return this.call('GET', '/url');
  }

  // Runs a function body in the page; `arguments` holds args.
  execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/sync', { script, args });
  }

  // The last entry of `arguments` is the callback that ends the script.
  executeAsync<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/async', { script, args });
  }

  // Awaits the promise that the expression gives and returns {ok, value} or {ok: false, error}.
  evaluate<T>(expression: string): Promise<{ ok: true; value: T } | { ok: false; error: unknown }> {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${expression})).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error: error instanceof Error ? error.message : error }));`,
    );
  }

  // Puts `text` into a React-controlled field (found by `field`, an expression for the element) the
  // way typing would: the value set, then an input event, both in a task of the page's own. Done
  // from inside the driver's script, the engine ran the page's queued microtasks between two of
  // the event's listeners: an update waiting there re-rendered the field with its old value before
  // React saw the event, and the text was gone. Resolves with the field's value after the event
  // (what React kept, after any reformatting it does).
  typeInto(field: string, text: string): Promise<string> {
    return this.executeAsync<{ missing?: boolean; value?: string }>(
      `const [text, done] = arguments;
       setTimeout(() => {
         const el = ${field};
         if (!el) return done({ missing: true });
         const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
         Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, text);
         el.dispatchEvent(new Event('input', { bubbles: true }));
         done({ value: el.value });
       }, 0);`,
      text,
    ).then((reply) => {
      if (reply.missing) throw new WebDriverError(`no field ${field}`);
      return reply.value ?? '';
    });
  }

  async waitFor(expression: string, timeoutMs = 10_000): Promise<void> {
    const until = Date.now() + timeoutMs;
    while (Date.now() < until) {
      if (await this.execute<boolean>(`return !!(${expression});`)) return;
      await sleep(100);
    }
    throw new WebDriverError(`timed out waiting for ${expression}`);
  }

  // WebDriver input actions (pointer, key), performed in order, then released.
  async actions(sources: unknown[]): Promise<void> {
    await this.call('POST', '/actions', { actions: sources });
    await this.call('DELETE', '/actions');
  }

  // The viewport as a PNG. The driver answers with the frame painted after its request, and a
  // view drawn without compositing paints only when something changes: a still page would keep
  // it waiting for good. While the request waits, an invisible speck (opacity too low to change
  // a pixel's value) flips now and then, so the page has a frame to hand over: for as long as the
  // request may wait, since a loaded machine can take most of that before the driver asks.
  async screenshot(): Promise<Buffer> {
    await this.execute(`
      const speck = document.createElement('div');
      speck.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;background:#000;opacity:0;pointer-events:none;z-index:2147483647';
      document.documentElement.append(speck);
      let flips = 0;
      const timer = setInterval(() => {
        speck.style.opacity = flips++ % 2 ? '0' : '0.001';
        if (flips > ${Math.ceil(COMMAND_LIMIT_MS / 100)}) window.__orvaneStopSpeck();
      }, 100);
      window.__orvaneStopSpeck = () => { clearInterval(timer); speck.remove(); };
    `);
    try {
      return Buffer.from(await this.call<string>('GET', '/screenshot'), 'base64');
    } finally {
      await this.execute(`window.__orvaneStopSpeck?.()`).catch(() => {});
    }
  }

  close(): Promise<void> {
    return this.call('DELETE', '');
  }
}
