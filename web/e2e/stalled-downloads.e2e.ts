// The real program against a web service that accepts every dino model and texture download and
// then sends nothing (--hostile-assets stall): six such downloads held at once leave the page's
// own calls their room, and each answers while the downloads still stall.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signIn, startAgainstFake, type AgainstFake } from './support/fake-service';
import { until } from './support/until';

const textures = [
  'tyrannosaurus/T_Tyrannosaurus_N.png',
  'tyrannosaurus/T_Tyrannosaurus_RAC.png',
  'triceratops/T_Triceratops_N.png',
  'triceratops/T_Triceratops_RAC.png',
  'stegosaurus/T_Stegosaurus_N.png',
  'stegosaurus/T_Stegosaurus_Mask.png',
];

// How many transfers the service holds now.
async function held(serviceBase: string): Promise<number> {
  const reply = await fetch(`${serviceBase}/__fake/hostile/stalled`);
  if (!reply.ok) throw new Error(`/__fake/hostile/stalled answered ${reply.status}`);
  return ((await reply.json()) as { held: number }).held;
}

describe('stalled asset downloads', () => {
  let running: AgainstFake | undefined;

  beforeAll(async () => {
    running = await startAgainstFake({ serviceArgs: ['--hostile-assets', 'stall'] });
    await running.session.waitFor(`document.readyState === 'complete' && document.querySelector('#root h1')`, 60_000);
    await signIn(running.session);
  }, 90_000);

  afterAll(async () => {
    await running?.stop();
  });

  it('never hold up a page call', async () => {
    const { session, serviceBase } = running!;
    // Six downloads asked at once from the page, left pending.
    const asked = await session.evaluate(
      `(window.__stalled = ${JSON.stringify(textures)}.map((file) =>
         window.__ORVANE__.invoke('dino_asset', { path: '/api/assets/dino/' + file }).then(() => 'answered', () => 'failed')),
       true)`,
    );
    expect(asked.ok).toBe(true);
    // The asset lane's transfers reach the service and stall there.
    await until('stalled downloads at the service', () => held(serviceBase), (n) => n >= 4, 60_000);

    // Each page call comes back while they stall (a generous ceiling: the machine may be loaded).
    const status = await session.evaluate<unknown>(`window.__ORVANE__.invoke('server_status')`);
    expect(status.ok, JSON.stringify(status)).toBe(true);
    const garage = await session.evaluate<{ status: number }>(
      `window.__ORVANE__.invoke('garage', { method: 'GET', path: '/api/garage' })`,
    );
    expect(garage.ok, JSON.stringify(garage)).toBe(true);
    expect(garage.ok && garage.value.status).toBe(200);
    const friends = await session.evaluate<{ status: number }>(
      `window.__ORVANE__.invoke('garage', { method: 'GET', path: '/api/friends' })`,
    );
    expect(friends.ok && friends.value.status).toBe(200);
    // The downloads were still held all the while.
    expect(await held(serviceBase)).toBeGreaterThanOrEqual(4);
  }, 120_000);
});
