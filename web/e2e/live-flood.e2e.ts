// A flood of valid live messages against the real program and pages: the fake web service sends
// runs of 100,000 "pos" messages back to back, with "kill" messages in between. The launcher page
// must keep answering the bridge meanwhile, see the newest position and the newest kill at the
// end, and see the kills in the order they were sent: positions may be thinned out on the way to
// a page that falls behind, and kills to the newest of each main-loop turn (the page keeps only
// the latest few), never reordered.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pushLive, pushLiveWhenConnected, signIn, startAgainstFake, type AgainstFake } from './support/fake-service';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const runs = 4;
const perRun = 100_000;
const killsPerRun = 250;

// Numbered by the service: "__SEQ__" becomes the copy's index, so `t` runs 0..perRun-1 in each
// run; the run's number rides in the stamina's first value.
const pos = (run: number) =>
  JSON.stringify({
    type: 'pos',
    t: 0,
    steamId: '76561198000000001',
    pos: { x: -1234.5, y: 2345.6, z: 12.3, yaw: 87.5 },
    health: [850, 1000],
    stamina: [run, 600],
    injury: { fractured: false, bleeding: 0 },
    bone: [95, 100],
  }).replace('"t":0', '"t":__SEQ__');

const kill = (run: number) =>
  JSON.stringify({ type: 'kill', id: `k${run}-__SEQ__`, t: 1, cause: 'fall', victim: { kind: 'ai' } });

describe('a flood of live messages', () => {
  let running: AgainstFake | undefined;

  beforeAll(async () => {
    running = await startAgainstFake();
    const { session } = running;
    await session.waitFor(`document.readyState === 'complete'`);
    await signIn(session);
    for (let i = 0; ; i++) {
      const status = await session.evaluate<string>(`window.__ORVANE__.invoke('live_status')`);
      if (status.ok && status.value === 'open') break;
      if (i === 200) throw new Error(`the live feed did not open: ${JSON.stringify(status)}`);
      await sleep(100);
    }
    await session.execute(`
      const seen = (window.__flood = { run: -1, lastT: -1, backwards: 0, positions: 0, kills: new Set(),
        lastKill: [-2, -1], killsBackwards: 0 });
      window.__ORVANE__.listen('live://msg', (m) => {
        if (m && m.type === 'kill') {
          seen.kills.add(m.id);
          const [, r, k] = /^k(-?\\d+)-(\\w+)$/.exec(m.id);
          const [run, n] = [Number(r), k === 'x' ? -1 : Number(k)];
          const [lastRun, lastN] = seen.lastKill;
          if (run < lastRun || (run === lastRun && n <= lastN)) seen.killsBackwards++;
          seen.lastKill = [run, n];
        }
        if (m && m.type === 'pos') {
          const run = m.stamina[0];
          if (run < seen.run || (run === seen.run && m.t <= seen.lastT)) seen.backwards++;
          seen.run = run;
          seen.lastT = m.t;
          seen.positions++;
        }
      });`);
  }, 60_000);

  afterAll(async () => {
    await running?.stop();
  });

  it('keeps the bridge answering, ends on the newest position and kill, and keeps the kills in order', async () => {
    const { session, serviceBase } = running!;
    expect(await pushLiveWhenConnected(serviceBase, kill(-1).replace('__SEQ__', 'x'))).toBe(1);

    let flooding = true;
    const roundTrips: number[] = [];
    const probe = (async () => {
      while (flooding) {
        const started = Date.now();
        const answer = await session.evaluate<string>(`window.__ORVANE__.invoke('live_status')`);
        expect(answer).toEqual({ ok: true, value: 'open' });
        roundTrips.push(Date.now() - started);
        await sleep(50);
      }
    })();
    for (let run = 0; run < runs; run++) {
      const body = pos(run);
      await Promise.all([pushLive(serviceBase, body, perRun), pushLive(serviceBase, kill(run), killsPerRun)]);
    }
    flooding = false;
    await probe;

    // Everything sent has left the service; the page catches up with what the host kept.
    await session.waitFor(
      `window.__flood.run === ${runs - 1} && window.__flood.lastT === ${perRun - 1} && ` +
        `window.__flood.kills.has('k${runs - 1}-${killsPerRun - 1}')`,
      60_000,
    );
    const seen = await session.execute<{ backwards: number; positions: number; kills: number; killsBackwards: number }>(
      `return { backwards: window.__flood.backwards, positions: window.__flood.positions,
                kills: window.__flood.kills.size, killsBackwards: window.__flood.killsBackwards }`,
    );
    expect(seen.backwards, 'positions out of order').toBe(0);
    expect(seen.killsBackwards, 'kills out of order').toBe(0);
    // The kill sent alone before the flood, and at least the newest of a turn's worth.
    expect(seen.kills).toBeGreaterThanOrEqual(51);
    expect(seen.kills).toBeLessThanOrEqual(runs * killsPerRun + 1);
    expect(seen.positions).toBeGreaterThan(0);
    expect(seen.positions).toBeLessThanOrEqual(runs * perRun);
    // A generous bound: a page swamped by the flood took tens of seconds per round trip.
    expect(roundTrips.length).toBeGreaterThan(0);
    expect(Math.max(...roundTrips), `round trips: ${roundTrips.join(', ')} ms`).toBeLessThan(10_000);
  }, 240_000);
});
