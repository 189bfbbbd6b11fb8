// The launcher's web process through BENCH_CYCLES (200 by default) rounds of resizing between
// 900 x 600 and 1600 x 1000 while its pages change, toasts come and go and the dino's 3D view opens
// and closes (run under scripts/with-display). Prints the rounds run, the web-process losses and
// the time taken; the short version runs with the end-to-end tests (resize-stress.e2e.ts).
import { expect, it } from 'vitest';
import { signIn, startAgainstFake } from '../support/fake-service';
import { resizeStress } from '../support/resize-stress';

const cycles = Number(process.env.BENCH_CYCLES ?? 200);

it(`survives ${cycles} rounds of resizing while pages, toasts and the 3D view change`, async () => {
  const running = await startAgainstFake({ serviceArgs: ['--demo', '--world'] });
  try {
    await running.session.waitFor(`document.readyState === 'complete'`, 60_000);
    await signIn(running.session);
    await running.session.waitFor(`[...document.querySelectorAll('[role="status"]')].some((s) => s.textContent === 'Trực tiếp')`, 20_000);
    const result = await resizeStress(running, cycles);
    console.log(
      `resize stress: ${result.cycles} of ${cycles} rounds, ${result.crashes} web-process losses, ` +
        `${(result.ms / 1000).toFixed(1)} s (${(result.ms / Math.max(1, result.cycles)).toFixed(0)} ms a round)`,
    );
    expect(result.cycles).toBeGreaterThan(0);
  } finally {
    await running.stop();
  }
}, 1_800_000);
