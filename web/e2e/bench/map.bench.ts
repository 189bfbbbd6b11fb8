// What the maps cost in the real program (WebKitGTK, software rendering): the time to draw one
// minimap frame and one big-map frame of a 1600 x 900 window, and the CPU of the program's web
// processes over BENCH_SECONDS (20 by default) with one minimap shown while the demo world moves
// the player at the game's rate, next to the same span without it. Prints the figures; asserts
// nothing about speed.
import { readdirSync, readFileSync } from 'node:fs';
import { expect, it } from 'vitest';
import { programPid, signIn, startAgainstFake } from '../support/fake-service';
import { buildMapProbe } from '../support/map-probe';

const seconds = Number(process.env.BENCH_SECONDS ?? 20);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const ticks = 100; // clock ticks per second of /proc's utime and stime

// The program's WebKit web processes (its descendants named WebKitWebProcess).
function webProcesses(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // ended meanwhile
    }
  }
  const out: number[] = [];
  const walk = (pid: number) => {
    for (const child of children.get(pid) ?? []) {
      try {
        if (readFileSync(`/proc/${child}/comm`, 'utf8').trim().startsWith('WebKitWebProces')) out.push(child);
      } catch {
        // ended meanwhile
      }
      walk(child);
    }
  };
  walk(root);
  return out;
}

function cpuSeconds(pids: number[]): number {
  let sum = 0;
  for (const pid of pids) {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    sum += (Number(fields[11]) + Number(fields[12])) / ticks;
  }
  return sum;
}

async function coreShare(pids: number[]): Promise<number> {
  const before = cpuSeconds(pids);
  const start = Date.now();
  await sleep(seconds * 1000);
  return (cpuSeconds(pids) - before) / ((Date.now() - start) / 1000);
}

const stats = (times: number[]) => {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(2);
  return `median ${at(0.5)} ms, p90 ${at(0.9)} ms, over ${times.length} frames`;
};

it('measures the map frames and the minimap CPU', async () => {
  const probe = await buildMapProbe();
  const running = await startAgainstFake({ serviceArgs: ['--world'] });
  try {
    const { session, driver } = running;
    await driver.request('POST', `/session/${session.id}/window/rect`, { width: 1600, height: 900 }).catch(() => {});
    await signIn(session);
    await session.execute(`${probe}; return true`);
    await session.waitFor(`window.__ORVANE__ && window.__mapProbe !== undefined`);
    const bench = async (kind: string) => {
      const reply = await session.evaluate<number[]>(`window.__mapProbe.bench('${kind}', 120)`);
      if (!reply.ok) throw new Error(String(reply.error));
      return reply.value;
    };
    await bench('minimap'); // warm-up: textures decoded, code compiled
    console.log(`minimap frame (240 px, zoom 3): ${stats(await bench('minimap'))}`);
    console.log(`big-map frame (720 px of a 900 px high window): ${stats(await bench('bigmap'))}`);

    const pids = webProcesses(programPid(driver.dataDir));
    expect(pids.length).toBeGreaterThan(0);
    const idle = await coreShare(pids);
    await session.execute(`window.__mapProbe.mount('minimap'); return true`);
    await sleep(2000);
    // How often the minimap draws: one background fill per frame.
    await session.execute(`
      const proto = CanvasRenderingContext2D.prototype, fill = proto.fillRect;
      window.__draws = 0;
      proto.fillRect = function (...args) { window.__draws++; return fill.apply(this, args); };
      return true`);
    const shown = await coreShare(pids);
    const draws = await session.execute<number>('return window.__draws');
    console.log(`minimap draws: ${(draws / seconds).toFixed(1)} a second`);
    console.log(`web processes, world moving, no map: ${(idle * 100).toFixed(1)} % of one core`);
    console.log(`web processes, world moving, one 240 px minimap: ${(shown * 100).toFixed(1)} % of one core`);
    console.log(`the minimap's share: ${((shown - idle) * 100).toFixed(1)} % of one core`);
  } finally {
    await running.stop();
  }
});
