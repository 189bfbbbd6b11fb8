// Whether anything grows: the program signed in against the fake web service, the launcher shown
// and the overlay over the stand-in game (run under scripts/with-display), takes 10,000 live
// messages (BENCH_MESSAGES; positions, kills and distinct notifications mixed, in rounds of 700,
// 200 and 100 back to back) and then idles BENCH_IDLE_SECONDS (600 by default), sampling the PSS
// of every process of the program every BENCH_SAMPLE_SECONDS (30). Prints each process and the
// whole program at the start, after the burst and at the end, with the verdict against the aim:
// back within 5% of the start (PSS, and the private memory beside it). BENCH_MESSAGES=0 is the
// control: the same idling without messages. A benchmark, not a test: it asserts only that the
// messages reached the program.
import type { ChildProcess } from 'node:child_process';
import { expect, it } from 'vitest';
import {
  programPid,
  pushLive,
  signIn,
  startAgainstFake,
  startGameUnderOverlay,
  stop,
} from '../support/fake-service';
import { loadLine, privateMb, programProcesses, pssMb } from '../support/processes';

const idleSeconds = Number(process.env.BENCH_IDLE_SECONDS ?? 600);
// Thousands of messages; BENCH_MESSAGES=0 makes a control run that only idles.
const rounds = Math.floor(Number(process.env.BENCH_MESSAGES ?? 10_000) / 1000);
const sampleSeconds = Number(process.env.BENCH_SAMPLE_SECONDS ?? 30);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// Every "__SEQ__" becomes the copy's index; the round's two digits in front keep ids distinct.
const mix = (round: number): [string, number][] => {
  const r = String(10 + round);
  return [
    [
      `{"type":"pos","t":${r}__SEQ__,"steamId":"76561198000000001","pos":{"x":-1234.5,"y":2345.6,"z":12.3,"yaw":87.5},` +
        '"health":[850,1000],"stamina":[420,600],"bone":[95,100],"blood":[4800,5000],"oxygen":[100,100]}',
      700,
    ],
    [
      `{"type":"kill","id":"k${r}-__SEQ__","t":${r}__SEQ__,"victim":{"name":"Rex","dino":"Tyrannosaurus"},"killer":{"name":"Ana"}}`,
      200,
    ],
    [`{"type":"notify","id":${r}__SEQ__,"t":${r}__SEQ__,"kind":"admin","title":"Tin ${r}-__SEQ__"}`, 100],
  ];
};

// Process label -> PSS and private memory in MB; "whole" for the sums.
type Snapshot = Map<string, { pss: number; own: number }>;

function snapshot(root: number): Snapshot {
  const out: Snapshot = new Map();
  const whole = { pss: 0, own: 0 };
  for (const p of programProcesses(root)) {
    const m = { pss: pssMb(p.pid), own: privateMb(p.pid) };
    out.set(p.label, m);
    whole.pss += m.pss;
    whole.own += m.own;
  }
  out.set('whole', whole);
  return out;
}

const mb = (m: { pss: number; own: number } | undefined) => (m ? `${m.pss.toFixed(0)} (${m.own.toFixed(0)})` : '-');
const line = (s: Snapshot) => [...s].map(([label, m]) => `${label} ${mb(m)}`).join(', ');
const change = (from: number, to: number) => {
  const pct = (100 * (to - from)) / from;
  return `${pct >= 0 ? '+' : ''}${pct.toFixed(1)}%${pct <= 5 ? '' : ' GREW'}`;
};

it(`takes ${rounds * 1000} live messages and idles without growing`, async () => {
  const running = await startAgainstFake();
  let game: ChildProcess | undefined;
  try {
    const { session, driver, serviceBase } = running;
    await session.waitFor(`document.readyState === 'complete'`, 60_000);
    await signIn(session);
    game = await startGameUnderOverlay();
    await sleep(15_000);
    const program = programPid(driver.dataDir);
    const start = snapshot(program);
    console.log(`start (${loadLine()}): ${line(start)} MB, PSS (private)`);

    let sent = 0;
    for (let round = 0; round < rounds; round++) {
      for (const [body, repeat] of mix(round)) {
        expect(await pushLive(serviceBase, body, repeat)).toBeGreaterThan(0);
        sent += repeat;
      }
    }
    await sleep(5000);
    const burst = snapshot(program);
    console.log(`after ${sent} messages (${loadLine()}): ${line(burst)} MB`);

    let last = burst;
    for (let t = sampleSeconds; t <= idleSeconds; t += sampleSeconds) {
      await sleep(sampleSeconds * 1000);
      last = snapshot(program);
      console.log(`  idle ${t} s (${loadLine()}): ${line(last)} MB`);
    }

    console.log(
      `\nPSS in MB (private memory in brackets: it does not move with other programs mapping the same libraries)\n` +
        `| process | start | after the burst | after ${idleSeconds} s idle | PSS end against start | private end against start |\n|---|---|---|---|---|---|`,
    );
    for (const [label, begin] of start) {
      const end = last.get(label) ?? { pss: 0, own: 0 };
      console.log(
        `| ${label} | ${mb(begin)} | ${mb(burst.get(label))} | ${mb(end)} | ${change(begin.pss, end.pss)} | ${change(begin.own, end.own)} |`,
      );
    }
  } finally {
    await stop(game);
    await running.stop();
  }
}, (idleSeconds + 300) * 1000);
