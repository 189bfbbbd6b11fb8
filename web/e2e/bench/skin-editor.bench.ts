// What the skin editor costs in the overlay over the game: the demo world (its player in a
// Tenontosaurus), the stand-in game at BENCH_GEOMETRY (1920x1080+0+0 by default, so the screen
// must hold it: ORVANE_SCREEN=1920x1080), the in-game menu opened with its key on the Garage
// panel, then the skin editor opened until its 3D view is ready, used (shuffled colours, one
// after the last has reached the 3D view, BENCH_EDITS times), closed, and the menu closed.
// Prints for each step the longest hold of the overlay's main thread (timer probe) and for each
// state the CPU of every process of the program over BENCH_SECONDS (20 by default), against the
// menu's own level before the editor opened, and the busiest threads of each web process.
// Run with and without a compositor:
//   ORVANE_SCREEN=1920x1080 scripts/with-display npx vitest run --config vitest.bench.config.ts e2e/bench/skin-editor.bench.ts
//   ORVANE_COMPOSITOR=none ORVANE_SCREEN=1920x1080 scripts/with-display npx vitest run ...
// A benchmark, not a test: it asserts only that each step was reached.
import { loadavg } from 'node:os';
import { expect, it } from 'vitest';
import {
  closeMenu,
  openMenu,
  readStallProbe,
  startOverlayWorld,
  startStallProbe,
  togglePanel,
  waitMs,
  webThreads,
  type OverlayWorld,
} from '../support/overlay-bench';
import { until } from '../support/until';

const seconds = Number(process.env.BENCH_SECONDS ?? 20);
const edits = Number(process.env.BENCH_EDITS ?? 5);
const geometry = process.env.BENCH_GEOMETRY ?? '1920x1080+0+0';

const viewerStatus = `document.querySelector('[data-menu-panel="skin"] [data-slot="dino-viewer"]')?.dataset.status ?? null`;

it('opens, uses and closes the skin editor in the overlay', async () => {
  const world: OverlayWorld = await startOverlayWorld(geometry);
  const rows: string[] = [];
  const steps: string[] = [];
  const threads: string[] = [];
  const cpu = async (state: string) => {
    const load = loadavg()[0];
    const s = await world.sample(seconds * 1000);
    rows.push(`| ${state} | ${s.cpu.toFixed(1)}% | ${s.pss.toFixed(0)} MB | ${load.toFixed(1)} | ${s.parts} |`);
    console.log(rows.at(-1));
    threads.push(`${state}:`, ...(await webThreads(world, 5000)).map((t) => `  ${t}`));
  };
  // One step with the probe on: how long it took and the longest hold of the main thread.
  const step = async (name: string, run: () => Promise<unknown>) => {
    await startStallProbe(world);
    const started = performance.now();
    await run();
    const took = performance.now() - started;
    const { longest, over100 } = await readStallProbe(world);
    steps.push(`| ${name} | ${(took / 1000).toFixed(2)} s | ${longest.toFixed(0)} ms | ${over100} |`);
    console.log(steps.at(-1));
  };
  try {
    await waitMs(5000); // the pages settle
    await cpu('overlay over the game, menu closed');
    await step('open the menu on Garage', async () => {
      await openMenu(world);
      await togglePanel(world, 'Garage');
      await until('Garage shown', () => world.inOverlay<boolean>(`return !!document.querySelector('[data-menu-panel="garage"][data-shown="true"]')`), (y) => y, 60_000);
    });
    await waitMs(3000);
    await cpu('menu open on Garage');

    await step('open the skin editor until its 3D view is ready', async () => {
      await togglePanel(world, 'Chỉnh skin');
      await until('the 3D view ready', () => world.inOverlay<string | null>(`return ${viewerStatus}`), (s) => s === 'ready' || s === 'error', 300_000);
    });
    // The dino in play's own colours reach the view a moment after its first build.
    await waitMs(1000);
    expect(await until('the 3D view ready', () => world.inOverlay<string | null>(`return ${viewerStatus}`), (s) => s !== 'loading', 300_000)).toBe('ready');
    await cpu('skin editor open, nothing touched');

    await step(`shuffle the colours ${edits} times, each until shown`, async () => {
      for (let i = 0; i < edits; i++) {
        await world.inOverlay(`document.querySelector('[data-menu-panel="skin"] button[aria-label="Ngẫu nhiên (bỏ qua vùng đã khoá)"]').click()`);
        // The new colours reach the 3D view after a pause, and it is ready again once built.
        await until('the new colours built', () => world.inOverlay<string | null>(`return ${viewerStatus}`), (s) => s === 'loading', 60_000).catch(() => 'missed');
        await until('the new colours shown', () => world.inOverlay<string | null>(`return ${viewerStatus}`), (s) => s === 'ready', 300_000);
      }
    });

    await step('close the skin editor', async () => {
      await togglePanel(world, 'Chỉnh skin');
      await until('the 3D view gone', () => world.inOverlay<boolean>(`return !document.querySelector('[data-slot="dino-viewer"]')`), (gone) => gone, 60_000);
    });
    await waitMs(3000);
    await cpu('skin editor closed, menu open');
    await step('close the menu', () => closeMenu(world));
    await waitMs(3000);
    await cpu('menu closed again');
  } finally {
    await world.stop();
  }
  console.log(`\nskin editor, ${geometry}, compositor ${process.env.ORVANE_COMPOSITOR ?? 'xcompmgr'}:`);
  console.log(`| step | took | longest hold of the overlay's main thread | holds of 100 ms or more |\n|---|---|---|---|\n${steps.join('\n')}`);
  console.log(`\nbusiest threads (5 s after each state):\n${threads.join('\n')}`);
  console.log(`\n| state (${seconds} s) | CPU (% of one core) | PSS | load (1 min) | per process |\n|---|---|---|---|---|\n${rows.join('\n')}`);
}, 1_200_000);
