// A web process that dies (a crash, the kernel's out-of-memory killer) must not leave its window
// blank: the program logs it and loads the page again in a new process. The driver drops its
// session with the page it drives and cannot open another on the same program, so the test reads
// the program's processes, its log and the reports the fake web service received instead of the
// page.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { programPid, signIn, startAgainstFake, type AgainstFake } from './support/fake-service';
import { cpuMs, environment, webProcesses } from './support/processes';
import { until } from './support/until';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

let running: AgainstFake;

beforeAll(async () => {
  running = await startAgainstFake();
  await running.session.waitFor(`document.readyState === 'complete'`, 30_000);
  await signIn(running.session);
  await running.session.waitFor(`document.querySelector('[aria-label^="Thông báo"]') !== null`, 30_000);
});

afterAll(async () => {
  await running?.stop();
});

const log = () => readFileSync(path.join(running.driver.dataDir, 'Orvane/logs/orvane.log'), 'utf8');

// The script engine's switch for its optimizing compilers as a web process inherited it.
const optimizingCompilers = (pid: number) => environment(pid).find((entry) => entry.startsWith('JSC_useDFGJIT='));

it('loads both windows again in new web processes after theirs are killed, and logs why', async () => {
  const program = programPid(running.driver.dataDir);
  const killed = webProcesses(program);
  expect(killed.length).toBe(2);
  expect(killed.map(optimizingCompilers), 'the first web processes run the pages without the optimizing compilers').toEqual([
    'JSC_useDFGJIT=0',
    'JSC_useDFGJIT=0',
  ]);
  for (const pid of killed) process.kill(pid, 'SIGKILL');

  let fresh: number[] = [];
  for (let i = 0; i < 300 && fresh.length < 2; i++) {
    await sleep(100);
    fresh = webProcesses(program).filter((pid) => !killed.includes(pid));
  }
  expect(fresh.length, 'new web processes for both windows').toBe(2);
  expect(fresh.map(optimizingCompilers), 'and so do the new ones').toEqual(['JSC_useDFGJIT=0', 'JSC_useDFGJIT=0']);
  for (const label of ['main', 'overlay']) {
    expect(log()).toContain(`the web process of window ${label} crashed; loading its page again`);
  }
  // The launcher's new process runs the whole page: it works well past what a blank view costs,
  // which stays below the mark however long it is given.
  const busiest = () => Math.max(...fresh.map(cpuMs));
  const worked = await until('a new web process working', busiest, (ms) => ms > 200, 30_000).catch(busiest);
  expect(worked).toBeGreaterThan(200);

  // Each loss reaches the web service as one error report.
  let messages: string[] = [];
  for (let i = 0; i < 100 && messages.length < 2; i++) {
    const reply = await fetch(`${running.serviceBase}/__fake/reports`);
    const received = (await reply.json()) as { report: { kind: string; message: string } }[];
    messages = received.filter((r) => r.report.kind === 'error').map((r) => r.report.message);
    if (messages.length < 2) await sleep(100);
  }
  expect(messages.sort()).toEqual([
    'the web process of window main crashed',
    'the web process of window overlay crashed',
  ]);
});
