// The launcher resized between its smallest size and a large one while its pages change under
// it, toasts come and go and the 3D view of the player's dino opens and closes: what made the
// launcher's web process crash when compositing was switched while a resize was on its way. Used
// by a short end-to-end test and by a benchmark that runs the full count.
import { execFileSync } from 'node:child_process';
import { programLog, pushLive, type AgainstFake } from './fake-service';

export const SMALL = { width: 900, height: 600 };
export const LARGE = { width: 1600, height: 1000 };

// The sidebar's pages in the order the stress visits them; the dino's page shows its 3D view.
const PAGES = ['Khủng long của tôi', 'Trang chủ', 'Thẻ hồ sơ', 'Khủng long của tôi', 'Nhiệm vụ', 'Clan', 'Overlay', 'Voice'];

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** How many times the launcher's web process was lost, from the program's log. */
export function launcherCrashes(running: AgainstFake): number {
  return programLog(running.driver.dataDir).split('\n').filter((line) => line.includes('the web process of window main')).length;
}

/** The launcher's X window (its title is the product's name alone). */
export function launcherWindow(): string {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Orvane$'], { encoding: 'utf8' }).trim().split('\n');
  if (ids.length === 0 || !ids[0]) throw new Error('no launcher window');
  return ids[0];
}

export interface StressResult {
  cycles: number;
  crashes: number;
  ms: number;
}

/** A script expression: the launcher's button labelled `label`. */
export const navButton = (label: string) =>
  `[...document.querySelectorAll('button')].find((b) => b.textContent === ${JSON.stringify(label)})`;

/**
 * Runs `cycles` rounds: each sends the window to the small size and back to the large one, and
 * at each size opens the next page and, every other time, raises a toast, without waiting for the
 * resize to land first. Stops at the first loss of the web process (the driver loses its page).
 */
export async function resizeStress(running: AgainstFake, cycles: number): Promise<StressResult> {
  const { session, serviceBase } = running;
  const window = launcherWindow();
  const before = launcherCrashes(running);
  const started = performance.now();
  let done = 0;
  let step = 0;
  const resize = (size: { width: number; height: number }) =>
    execFileSync('xdotool', ['windowsize', window, String(size.width), String(size.height)]);
  try {
    for (; done < cycles; done++) {
      for (const size of [SMALL, LARGE]) {
        const t0 = performance.now();
        resize(size);
        const t1 = performance.now();
        const page = PAGES[step % PAGES.length];
        await session.execute(`${navButton(page)}.click()`);
        if (step % 2 === 0) {
          await pushLive(
            serviceBase,
            JSON.stringify({ type: 'notify', id: 9000 + step, t: Date.now(), kind: 'admin', title: `Tin ${step}`, body: '', important: false }),
          );
        }
        step++;
        const t2 = performance.now();
        try {
          await session.waitFor(`innerWidth === ${size.width} && innerHeight === ${size.height}`, 10_000);
        } catch (error) {
          const shown = await session.execute<string>('return innerWidth + "x" + innerHeight').catch(() => '?');
          const x = execFileSync('xwininfo', ['-id', window], { encoding: 'utf8' }).replace(/\s+/g, ' ');
          throw new Error(`round ${done}: the page stayed at ${shown} (${x})`, { cause: error });
        }
        if (process.env.STRESS_TRACE) console.log(`resize ${(t1 - t0).toFixed(0)} click+toast ${(t2 - t1).toFixed(0)} landed ${(performance.now() - t2).toFixed(0)}`);
      }
      if (launcherCrashes(running) > before) break;
    }
  } catch (error) {
    // A lost page fails the driver's call; the log says why.
    await sleep(1000);
    if (launcherCrashes(running) === before) throw error;
  }
  return {
    cycles: done,
    crashes: launcherCrashes(running) - before,
    ms: performance.now() - started,
  };
}
