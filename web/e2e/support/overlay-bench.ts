// What the overlay's benchmarks share: the program signed in against the demo world with the
// stand-in game in front and the overlay over it, page code run in the overlay's webview, the
// in-game menu opened with its key, and a probe of the overlay's main thread.
import type { ChildProcess } from 'node:child_process';
import { execFileSync } from 'node:child_process';
import { programPid, signIn, startAgainstFake, startGameUnderOverlay, stop, threadTimes, type AgainstFake } from './fake-service';
import { sampleProgram, webProcesses, type ProgramSample } from './processes';
import { until } from './until';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export interface OverlayWorld {
  running: AgainstFake;
  game: ChildProcess;
  program: number;
  /** Runs `script` (a function body) in the overlay's page and comes back to the launcher's. */
  inOverlay<T>(script: string): Promise<T>;
  /** The whole program's CPU and memory over `ms`, each process apart. */
  sample(ms: number): Promise<ProgramSample>;
  stop(): Promise<void>;
}

// The game's window fills the screen at `geometry` ("1920x1080+0+0" needs ORVANE_SCREEN at least
// that big); the kill feed is switched on, as a player who wants the whole overlay would.
export async function startOverlayWorld(geometry: string): Promise<OverlayWorld> {
  const running = await startAgainstFake({ serviceArgs: ['--demo', '--world'] });
  let game: ChildProcess | undefined;
  try {
    const { session, driver } = running;
    await session.waitFor(`document.readyState === 'complete'`, 60_000);
    await signIn(session);
    await session.evaluate(
      `window.__ORVANE__.invoke('get_settings').then((s) => { s.overlay.kills = true; return window.__ORVANE__.invoke('save_settings', { settings: s }) })`,
    );
    game = await startGameUnderOverlay(geometry, driver.dataDir);
    const main = await driver.request<string>('GET', `/session/${session.id}/window`);
    const handles = await until('the overlay webview', () => driver.request<string[]>('GET', `/session/${session.id}/window/handles`), (h) => h.length > 1);
    const overlay = handles.find((h) => h !== main)!;
    const inOverlay = async <T>(script: string): Promise<T> => {
      await driver.request('POST', `/session/${session.id}/window`, { handle: overlay });
      try {
        return await session.execute<T>(script);
      } finally {
        await driver.request('POST', `/session/${session.id}/window`, { handle: main });
      }
    };
    const program = programPid(driver.dataDir);
    const started = game;
    return {
      running,
      game: started,
      program,
      inOverlay,
      sample: (ms) => sampleProgram(program, ms),
      stop: async () => {
        await stop(started);
        await running.stop();
      },
    };
  } catch (error) {
    await stop(game);
    await running.stop();
    throw error;
  }
}

// The menu's bar stays in the page, hidden from assistive technology while the menu is closed.
const MENU = `document.querySelector('nav[aria-label="Menu overlay"][aria-hidden="false"]')`;

// Opens the in-game menu with its key, held until the menu shows: the host's key poll looks at
// the keyboard only now and then.
export async function openMenu(world: OverlayWorld): Promise<void> {
  execFileSync('xdotool', ['keydown', 'F8']);
  try {
    await until('the menu open', () => world.inOverlay<boolean>(`return !!${MENU}`), (open) => open, 60_000);
  } finally {
    execFileSync('xdotool', ['keyup', 'F8']);
  }
}

export async function closeMenu(world: OverlayWorld): Promise<void> {
  await world.inOverlay(`${MENU}.querySelector('button[aria-label="Đóng menu"]').click()`);
  await until('the menu closed', () => world.inOverlay<boolean>(`return !${MENU}`), (closed) => closed, 60_000);
}

// Clicks a panel's button in the menu's bar (opening or closing the panel).
export const togglePanel = (world: OverlayWorld, title: string) =>
  world.inOverlay(`${MENU}.querySelector('button[aria-label="${title}"]').click()`);

// The overlay page's main thread, probed by a timer every PROBE_MS: a task that holds the thread
// delays the next tick by about its length, so the longest gap between ticks less PROBE_MS is the
// longest task, give or take a tick. The probe costs a few wakeups a second of no drawing.
export const PROBE_MS = 20;

export const startStallProbe = (world: OverlayWorld) =>
  world.inOverlay(`
    clearInterval(window.__stallProbe);
    const probe = { longest: 0, over100: 0, last: performance.now() };
    window.__stall = probe;
    window.__stallProbe = setInterval(() => {
      const now = performance.now();
      const stall = now - probe.last - ${PROBE_MS};
      if (stall > probe.longest) probe.longest = stall;
      if (stall >= 100) probe.over100 += 1;
      probe.last = now;
    }, ${PROBE_MS});`);

/** The longest stall since the probe started (ms) and how many reached 100 ms; the probe stops. */
export const readStallProbe = (world: OverlayWorld) =>
  world.inOverlay<{ longest: number; over100: number }>(`
    clearInterval(window.__stallProbe);
    const probe = window.__stall;
    // A stall still under way when asked counts up to now.
    const open = performance.now() - probe.last - ${PROBE_MS};
    return { longest: Math.max(probe.longest, open), over100: probe.over100 + (open >= 100 ? 1 : 0) };`);

export const waitMs = sleep;

// The busiest threads of each web process of the program over `ms`, as shares of one core: where
// a web process spends its time (its main thread, the compositor's, the painting workers').
export async function webThreads(world: OverlayWorld, ms: number, top = 5): Promise<string[]> {
  const procs = webProcesses(world.program);
  const before = procs.map((pid) => threadTimes(pid));
  const started = performance.now();
  await sleep(ms);
  const elapsed = performance.now() - started;
  return procs.map((pid, i) => {
    const used = new Map<string, number>();
    for (const [tid, { name, ns }] of threadTimes(pid)) {
      const key = tid === pid ? 'main' : name;
      used.set(key, (used.get(key) ?? 0) + ns - (before[i].get(tid)?.ns ?? 0));
    }
    const busiest = [...used].sort((a, b) => b[1] - a[1]).slice(0, top);
    return `web${i + 1} (${pid}): ${busiest.map(([name, ns]) => `${name} ${((100 * ns) / 1e6 / elapsed).toFixed(1)}%`).join(', ')}`;
  });
}
