// The live feed of the real program against a web service that accepts every upgrade and closes
// it at once: the back-off must keep growing, since an accepted upgrade proves nothing. The
// back-off unit is shortened to 50 ms (ORVANE_TEST_LIVE_BACKOFF_MS, honoured in automated runs
// only), so a minute of the program's 1 s units (60 units) passes in 3 s: attempts at 0, 1, 3,
// 7, 15, 23, 31, 39, 47 and 55 units make 10, where reconnecting every unit made about 60.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signIn, startAgainstFake, type AgainstFake } from './support/fake-service';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const unitMs = 50;
const minute = 60 * unitMs;

// When each upgrade to the live socket arrived, in ms on the service's clock.
async function attempts(serviceBase: string): Promise<number[]> {
  const reply = await fetch(`${serviceBase}/__fake/hostile/attempts`);
  if (!reply.ok) throw new Error(`/__fake/hostile/attempts answered ${reply.status}`);
  return ((await reply.json()) as Record<string, number[]>)['/api/ws'] ?? [];
}

describe('the live back-off against a service that accepts and closes', () => {
  let running: AgainstFake | undefined;

  beforeAll(async () => {
    running = await startAgainstFake({
      env: { ORVANE_TEST_LIVE_BACKOFF_MS: String(unitMs) },
      serviceArgs: ['--hostile-live', 'accept-close'],
    });
    await running.session.waitFor(`document.readyState === 'complete'`);
    await signIn(running.session);
  }, 60_000);

  afterAll(async () => {
    await running?.stop();
  });

  it('makes about ten attempts in a minute of back-off units', async () => {
    const { serviceBase, session } = running!;
    // Waits until an attempt came after the minute that began with the first one.
    let seen: number[] = [];
    for (let i = 0; i < 300; i++) {
      seen = await attempts(serviceBase);
      if (seen.length > 0 && seen[seen.length - 1] - seen[0] >= minute) break;
      await sleep(50);
    }
    const inMinute = seen.filter((t) => t - seen[0] < minute);
    console.log(`live attempts in a minute of units: ${inMinute.length} (at ${inMinute.map((t) => ((t - seen[0]) / unitMs).toFixed(1)).join(', ')} units)`);
    expect(inMinute.length).toBeGreaterThanOrEqual(8);
    expect(inMinute.length).toBeLessThanOrEqual(11);
    // The gaps grow to eight units and stay there.
    const gaps = inMinute.slice(1).map((t, i) => (t - inMinute[i]) / unitMs);
    expect(gaps.slice(4).every((g) => g >= 7.5)).toBe(true);
    const status = await session.evaluate<string>(`window.__ORVANE__.invoke('live_status')`);
    expect(status.ok && ['reconnecting', 'open'].includes(status.value)).toBe(true);
  });
});
