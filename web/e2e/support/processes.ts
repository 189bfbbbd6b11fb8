// Reading a program's processes from /proc for the benchmarks: CPU time, the processes started
// below it (WebKit's web content and network processes), and their proportional memory.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';

const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

/** Milliseconds per tick of the user and system times in `stat`. */
export const tickMs = 1000 / clockTicks;

// The process's user and system time in milliseconds, with its name and parent.
export function stat(pid: number): { name: string; ppid: number; cpuMs: number } {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const close = text.lastIndexOf(')');
  const fields = text.slice(close + 2).split(' ');
  return {
    name: text.slice(text.indexOf('(') + 1, close),
    ppid: Number(fields[1]),
    cpuMs: (Number(fields[11]) + Number(fields[12])) * tickMs,
  };
}

/** The environment the process started with, one `NAME=value` entry each; throws once it has ended. */
export const environment = (pid: number | string) => readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');

/** Every process anywhere below `root`, by pid, with its name. */
export function processesBelow(root: number): Map<number, string> {
  const all = new Map<number, { name: string; ppid: number }>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      all.set(Number(entry), stat(Number(entry)));
    } catch {
      // ended meanwhile
    }
  }
  const below = (pid: number) => {
    for (let p = all.get(pid)?.ppid; p !== undefined && p > 1; p = all.get(p)?.ppid) if (p === root) return true;
    return false;
  };
  return new Map([...all].filter(([pid]) => below(pid)).map(([pid, s]) => [pid, s.name]));
}

// The web content processes (WebKitWebProcess) the program started, anywhere below it.
export function webProcesses(root: number): number[] {
  return [...processesBelow(root)].filter(([, name]) => name.startsWith('WebKitWebProces')).map(([pid]) => pid);
}

export const cpuMs = (pid: number) => {
  try {
    return stat(pid).cpuMs;
  } catch {
    return 0; // ended
  }
};

// The sum of the named fields of smaps_rollup in MB, 0 once the process has ended.
function rollupMb(pid: number, fields: string[]): number {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    let kb = 0;
    for (const field of fields) kb += Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    return kb / 1024;
  } catch {
    return 0;
  }
}

/** Proportional set size in MB (smaps_rollup), 0 once the process has ended. */
export const pssMb = (pid: number) => rollupMb(pid, ['Pss']);

/**
 * Memory this process has written and holds alone, in MB: unlike PSS, it does not move when other
 * programs on the machine map the same libraries or stop mapping them. Clean private pages are left
 * out for that reason: a library's pages become private to the last program that maps them, so they
 * jump the moment another program using the same files ends.
 */
export const privateMb = (pid: number) => rollupMb(pid, ['Private_Dirty']);

/**
 * PSS read again every second until two readings in a row are within 1 MB (at most `ms`): a page
 * that has just drawn or loaded is still settling.
 */
export async function settledPssMb(pid: number, ms = 20_000): Promise<number> {
  let last = pssMb(pid);
  for (const until = Date.now() + ms; Date.now() < until; ) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const now = pssMb(pid);
    if (Math.abs(now - last) < 1) return now;
    last = now;
  }
  return last;
}

/** The program's own process and every process below it, labelled; web processes in pid order. */
export function programProcesses(root: number): { pid: number; label: string }[] {
  const below = [...processesBelow(root)].sort((a, b) => a[0] - b[0]);
  let web = 0;
  return [
    { pid: root, label: 'main' },
    ...below.map(([pid, name]) => ({
      pid,
      label: name.startsWith('WebKitWebProces') ? `web${++web}` : name.startsWith('WebKitNetwork') ? 'network' : name,
    })),
  ];
}

export interface ProgramSample {
  cpu: number; // % of one core, whole program
  pss: number; // MB, whole program, at the end
  own: number; // MB, private memory of the whole program, at the end
  parts: string; // per process
}

/** The whole program's CPU over `ms` (as a share of one core) and its PSS at the end. */
export async function sampleProgram(root: number, ms: number): Promise<ProgramSample> {
  const procs = programProcesses(root);
  const before = procs.map((p) => cpuMs(p.pid));
  const startedAt = performance.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  const elapsed = performance.now() - startedAt;
  const cpu = procs.map((p, i) => (100 * (cpuMs(p.pid) - before[i])) / elapsed);
  const pss = procs.map((p) => pssMb(p.pid));
  const own = procs.map((p) => privateMb(p.pid));
  const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);
  return {
    cpu: sum(cpu),
    pss: sum(pss),
    own: sum(own),
    parts: procs.map((p, i) => `${p.label} ${cpu[i].toFixed(1)}% ${pss[i].toFixed(0)} MB (${own[i].toFixed(0)})`).join(', '),
  };
}

/** Each web content process of the program, labelled as above, with its PSS and private memory in MB. */
export function webPss(root: number): { label: string; pss: number; own: number }[] {
  return programProcesses(root)
    .filter((p) => p.label.startsWith('web'))
    .map((p) => ({ label: p.label, pss: pssMb(p.pid), own: privateMb(p.pid) }));
}

/** The web processes' PSS (and private memory) as one line: "web1 180 MB (150), web2 95 MB (70)". */
export const webPssLine = (root: number) =>
  webPss(root)
    .map((p) => `${p.label} ${p.pss.toFixed(0)} MB (${p.own.toFixed(0)})`)
    .join(', ');

/** The machine's load averages, for printing beside a figure. */
export const loadLine = () =>
  `load ${loadavg()
    .map((l) => l.toFixed(1))
    .join(' ')}`;

// The least-squares slope of `ys` over `xs` (minutes), per hour.
export function slopePerHour(xs: number[], ys: number[]): number {
  const n = xs.length;
  if (n < 2) return NaN;
  const mx = xs.reduce((a, b) => a + b, 0) / n;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let num = 0;
  let den = 0;
  for (let i = 0; i < n; i++) {
    num += (xs[i] - mx) * (ys[i] - my);
    den += (xs[i] - mx) ** 2;
  }
  return den === 0 ? NaN : (60 * num) / den;
}
