// An evening of play: the program signed in against the fake web service with its demo world (the
// player moving, friends, kills, battles, cards and restart notices), the stand-in game in front,
// the whole overlay shown over it (kill feed on) and the launcher shown, for BENCH_MINUTES (15 by
// default; the long form is BENCH_MINUTES=120). Every BENCH_SAMPLE_SECONDS (60) it samples each
// process of the program: PSS and private memory (smaps_rollup), open descriptors and threads, and
// from the overlay's page the elements and animations it holds. At the end it prints, for each
// process, the first sample, the one at minute 10, the last, the slope per hour after the first
// ten minutes (the first third of a shorter run) and over the second half of that span, the last
// against minute 10 beside the aim (within 10%), and its processor time over each half of that span
// (what it costs should stay flat too).
//
// Then, unless BENCH_PAUSE_SECONDS=0, the machine "sleeps": the program and every process below it
// (BENCH_PAUSE_STOPS=host: the host alone, as a debugger stops it) are stopped (SIGSTOP) for
// BENCH_PAUSE_SECONDS (60) while the demo world goes on, and resumed;
// their memory is sampled every 10 s for two minutes after, and printed beside the figures before
// the pause (the aim: back within 10% within two minutes).
//
// BENCH_JS_HEAP=1 has the script engine log its garbage collections (JSC_logGC, to the program's
// standard error, kept in a file), and each sample adds every busy script heap (one per page; the
// log names a heap by its address, not its process): the collections so far, how many of them
// full, the heap as the latest began and as the latest full one left it. A web process holds what
// its script heap reached before a full collection.
//
// Run from web/ under scripts/with-display, with a compositor (the default, xcompmgr) and without
// (ORVANE_COMPOSITOR=none):
//   ../scripts/with-display npx vitest run --config vitest.bench.config.ts e2e/bench/soak.bench.ts
// A benchmark, not a test: it prints its figures and asserts only that the states were reached.
import type { ChildProcess } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { expect, it } from 'vitest';
import { programPid, signIn, startAgainstFake, startGameUnderOverlay, stop } from '../support/fake-service';
import { cpuMs, loadLine, privateMb, processesBelow, pssMb, slopePerHour } from '../support/processes';

const minutes = Number(process.env.BENCH_MINUTES ?? 15);
const sampleSeconds = Number(process.env.BENCH_SAMPLE_SECONDS ?? 60);
const pauseSeconds = Number(process.env.BENCH_PAUSE_SECONDS ?? 60);
const pauseHostAlone = process.env.BENCH_PAUSE_STOPS === 'host';
// Statements run on the settings `s` before they are saved, to weigh a part of the overlay by
// turning it off, e.g. BENCH_SETTINGS='s.overlay.minimap.enabled = false'.
const tweak = process.env.BENCH_SETTINGS ?? '';
// The world's message types left unsent, to weigh what they cost, e.g. BENCH_WORLD_WITHOUT=aizone-open,card.
const worldWithout = process.env.BENCH_WORLD_WITHOUT ?? '';
const gcDir = process.env.BENCH_JS_HEAP === '1' ? mkdtempSync(path.join(os.tmpdir(), 'orvane-gc-')) : undefined;
const gcLog = gcDir && path.join(gcDir, 'stderr.txt');
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface Reading {
  pss: number; // MB
  own: number; // MB, private
  fds: number;
  threads: number;
  cpuMs: number; // user and system time so far
}

const count = (dir: string) => {
  try {
    return readdirSync(dir).length;
  } catch {
    return 0; // ended
  }
};

// The script heaps in the engine's log of collections, those that collected at least ten times.
function scriptHeaps(): string {
  let text: string;
  try {
    text = readFileSync(gcLog!, 'utf8');
  } catch {
    return 'no log';
  }
  const heaps = new Map<string, { collections: number; full: number; began: number; afterFull: number; scope: string }>();
  for (const line of text.split('\n')) {
    const start = /^\[GC<(\w+)>: START \S+ (\d+)kb => (\w+)Collection/.exec(line);
    if (start) {
      const heap = heaps.get(start[1]) ?? { collections: 0, full: 0, began: 0, afterFull: NaN, scope: '' };
      heap.collections++;
      heap.began = Number(start[2]) / 1024;
      heap.scope = start[3];
      if (start[3] === 'Full') heap.full++;
      heaps.set(start[1], heap);
      continue;
    }
    const end = /^\[GC<(\w+)>: .* => (\d+)kb, p=.* END\]/.exec(line);
    const heap = end && heaps.get(end[1]);
    if (heap && heap.scope === 'Full') heap.afterFull = Number(end[2]) / 1024;
  }
  const busy = [...heaps].filter(([, h]) => h.collections >= 10);
  if (busy.length === 0) return 'none busy yet';
  return busy
    .map(([name, h]) => {
      const afterFull = Number.isNaN(h.afterFull) ? 'none full yet' : `${h.afterFull.toFixed(1)} MB after the last full one`;
      return `${name}: ${h.collections} collections (${h.full} full), ${h.began.toFixed(1)} MB as the last began, ${afterFull}`;
    })
    .join('; ');
}

function read(pid: number): Reading {
  return {
    pss: pssMb(pid),
    own: privateMb(pid),
    fds: count(`/proc/${pid}/fd`),
    threads: count(`/proc/${pid}/task`),
    cpuMs: cpuMs(pid),
  };
}

// The program's processes by name: the host, its web processes (the launcher's is the one started
// first, its window being made first), the network process. A process that another replaces (a
// renewed page) is a new column, with its pid.
function processes(root: number): Map<string, number> {
  const out = new Map<string, number>([['host', root]]);
  const below = [...processesBelow(root)].sort((a, b) => a[0] - b[0]);
  const pages = ['launcher', 'overlay'];
  let web = 0;
  for (const [pid, name] of below) {
    if (name.startsWith('WebKitWebProces')) {
      const label = pages[web++] ?? 'web';
      out.set(web > pages.length ? `${label} ${pid}` : label, pid);
    } else out.set(name.startsWith('WebKitNetwork') ? 'network' : `${name} ${pid}`, pid);
  }
  return out;
}

interface Sample {
  minute: number;
  ms: number; // when it was read (performance.now)
  at: Map<string, Reading>;
  page: string;
  load: string;
}

const signed = (v: number, digits = 1) => (Number.isNaN(v) ? '-' : `${v >= 0 ? '+' : ''}${v.toFixed(digits)}`);
const pct = (from: number, to: number) => (from > 0 ? (100 * (to - from)) / from : NaN);

it(`runs the demo world under the overlay for ${minutes} minutes`, async () => {
  const running = await startAgainstFake({
    serviceArgs: ['--demo', '--world', ...(worldWithout ? ['--world-without', worldWithout] : [])],
    env: gcLog ? { JSC_logGC: '1' } : undefined,
    stderr: gcLog,
  });
  let game: ChildProcess | undefined;
  const samples: Sample[] = [];
  const afterPause: { seconds: number; at: Map<string, Reading> }[] = [];
  let program = 0;
  try {
    const { session, driver } = running;
    await session.waitFor(`document.readyState === 'complete'`, 60_000);
    await signIn(session);
    program = programPid(driver.dataDir);
    const kills = await session.evaluate(
      `window.__ORVANE__.invoke('get_settings').then((s) => { s.overlay.kills = true; ${tweak}; return window.__ORVANE__.invoke('save_settings', { settings: s }) })`,
    );
    expect(kills.ok).toBe(true);
    game = await startGameUnderOverlay('1280x720+100+100', driver.dataDir);

    const main = await driver.request<string>('GET', `/session/${session.id}/window`);
    const handles = await driver.request<string[]>('GET', `/session/${session.id}/window/handles`);
    const overlayHandle = handles.find((h) => h !== main);
    expect(overlayHandle).toBeDefined();
    // What the overlay's page holds: its elements and its animations (running or kept).
    const pageFigures = async () => {
      try {
        await driver.request('POST', `/session/${session.id}/window`, { handle: overlayHandle });
        return await session.execute<string>(
          `return document.getElementsByTagName('*').length + ' elements, ' + document.getAnimations().length + ' animations'`,
        );
      } catch (error) {
        return `page not read (${String(error).slice(0, 60)})`;
      } finally {
        await driver.request('POST', `/session/${session.id}/window`, { handle: main }).catch(() => {});
      }
    };
    const heaps = () => (gcLog ? `; script heaps ${scriptHeaps()}` : '');
    const readAll = () => new Map([...processes(program)].map(([label, pid]) => [label, read(pid)]));
    const line = (at: Map<string, Reading>) =>
      [...at].map(([label, r]) => `${label} ${r.pss.toFixed(1)} (${r.own.toFixed(1)}) MB ${r.fds} fd ${r.threads} thr`).join(', ');

    const started = performance.now();
    for (let minute = sampleSeconds / 60; minute <= minutes + 1e-9; minute += sampleSeconds / 60) {
      await sleep(Math.max(0, started + minute * 60_000 - performance.now()));
      const sample = { minute, ms: performance.now(), at: readAll(), page: await pageFigures(), load: loadLine() };
      samples.push(sample);
      console.log(`minute ${minute.toFixed(1)} (${sample.load}): ${line(sample.at)}; overlay page ${sample.page}${heaps()}`);
    }

    if (pauseSeconds > 0) {
      const pids = pauseHostAlone ? [program] : [program, ...processesBelow(program).keys()];
      for (const pid of pids) process.kill(pid, 'SIGSTOP');
      console.log(`stopped ${pids.length} processes for ${pauseSeconds} s`);
      try {
        await sleep(pauseSeconds * 1000);
      } finally {
        for (const pid of pids) process.kill(pid, 'SIGCONT');
      }
      for (let s = 10; s <= 120; s += 10) {
        await sleep(10_000);
        const at = readAll();
        afterPause.push({ seconds: s, at });
        console.log(`  ${s} s after the pause (${loadLine()}): ${line(at)}${heaps()}`);
      }
      console.log(`overlay page after the pause: ${await pageFigures()}`);
    }
  } finally {
    await stop(game);
    await running.stop();
    if (gcDir) rmSync(gcDir, { recursive: true, force: true });
  }

  expect(samples.length).toBeGreaterThan(0);
  const first = samples[0];
  const last = samples[samples.length - 1];
  // The first ten minutes settle (the map's levels, the first battle and restart notice); a
  // shorter run skips its first third.
  const settle = Math.min(10, minutes / 3);
  const atTen = samples.find((s) => s.minute >= settle - 1e-9) ?? first;
  const later = samples.filter((s) => s.minute >= settle - 1e-9);
  const labels = [...new Set(samples.flatMap((s) => [...s.at.keys()]))];
  console.log(
    `\n${minutes} minutes of the demo world over the game, compositor ${process.env.ORVANE_COMPOSITOR ?? 'xcompmgr'}, load at the end ${last.load}\n` +
      `PSS in MB (private memory in brackets); slope per hour fitted from minute ${atTen.minute.toFixed(0)} on; aim: the last within 10% of minute ${atTen.minute.toFixed(0)}\n` +
      `| process | first (minute ${first.minute.toFixed(0)}) | minute ${atTen.minute.toFixed(0)} | last (minute ${last.minute.toFixed(0)}) | slope PSS / h | slope private / h | the same, second half | last against minute ${atTen.minute.toFixed(0)} | processor, % of a core, first half → second half | descriptors first → last | threads first → last |\n` +
      `|---|---|---|---|---|---|---|---|---|---|---|`,
  );
  const mb = (r: Reading | undefined) => (r ? `${r.pss.toFixed(1)} (${r.own.toFixed(1)})` : '-');
  for (const label of labels) {
    const have = later.filter((s) => s.at.has(label));
    const xs = have.map((s) => s.minute);
    const pss = slopePerHour(xs, have.map((s) => s.at.get(label)!.pss));
    const own = slopePerHour(xs, have.map((s) => s.at.get(label)!.own));
    // Over the second half of that span alone: memory that settles levels off there, a leak does not.
    const half = (xs[0] + xs[xs.length - 1]) / 2;
    const tail = have.filter((s) => s.minute >= half);
    const ownTail = slopePerHour(tail.map((s) => s.minute), tail.map((s) => s.at.get(label)!.own));
    const from = atTen.at.get(label);
    const to = last.at.get(label);
    const change = from && to ? pct(from.pss, to.pss) : NaN;
    const verdict = Number.isNaN(change) ? '-' : `${signed(change)}%${Math.abs(change) <= 10 ? '' : ' OUTSIDE'}`;
    const f = first.at.get(label);
    // Processor time over each half of the span, as a share of one core.
    const mid = tail[0];
    const share = (a: Sample | undefined, b: Sample | undefined) => {
      const ra = a?.at.get(label);
      const rb = b?.at.get(label);
      return a && b && ra && rb && b.ms > a.ms ? ((100 * (rb.cpuMs - ra.cpuMs)) / (b.ms - a.ms)).toFixed(1) : '-';
    };
    const cpu = `${share(have[0], mid)} → ${share(mid, have[have.length - 1])}`;
    console.log(
      `| ${label} | ${mb(f)} | ${mb(from)} | ${mb(to)} | ${signed(pss)} MB | ${signed(own)} MB | ${signed(ownTail)} MB | ${verdict} | ${cpu} | ${f?.fds ?? '-'} → ${to?.fds ?? '-'} | ${f?.threads ?? '-'} → ${to?.threads ?? '-'} |`,
    );
  }
  console.log(`overlay page: first ${first.page}; last ${last.page}`);

  if (afterPause.length > 0) {
    console.log(
      `\nStopped ${pauseSeconds} s and resumed: PSS in MB (private in brackets); aim: back within 10% of before the pause within 2 minutes\n` +
        `| process | before the pause | highest after | 2 minutes after | 2 minutes after against before |\n|---|---|---|---|---|`,
    );
    for (const label of labels) {
      const before = last.at.get(label);
      const end = afterPause[afterPause.length - 1].at.get(label);
      if (!before || !end) continue;
      const peak = Math.max(...afterPause.map((p) => p.at.get(label)?.pss ?? 0));
      const change = pct(before.pss, end.pss);
      console.log(
        `| ${label} | ${mb(before)} | ${peak.toFixed(1)} | ${mb(end)} | ${signed(change)}%${Math.abs(change) <= 10 ? '' : ' OUTSIDE'} |`,
      );
    }
  }
}, (minutes * 60 + pauseSeconds + 600) * 1000);
