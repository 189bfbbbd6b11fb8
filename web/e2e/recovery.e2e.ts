// A web process that dies (a crash, the kernel's out-of-memory killer) must not leave its window
// blank: the program loads the page again and it comes back signed in and live.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { programPid, pushLiveWhenConnected, signIn, startAgainstFake, type AgainstFake } from './support/fake-service';
import { webProcesses } from './support/processes';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const bell = `document.querySelector('[aria-label^="Thông báo"]') !== null`;

let running: AgainstFake;

beforeAll(async () => {
  running = await startAgainstFake();
  await running.session.waitFor(`document.readyState === 'complete'`, 30_000);
  await signIn(running.session);
  await running.session.waitFor(bell, 30_000);
});

afterAll(async () => {
  await running?.stop();
});

// Whether `expression` holds in the launcher page; false while the page is gone or loading.
async function holds(expression: string): Promise<boolean> {
  try {
    return (await running.session.execute<boolean>(`return !!(${expression});`)) === true;
  } catch {
    return false;
  }
}

it('loads both windows again after their web processes are killed, signed in and live', async () => {
  const program = programPid(running.driver.dataDir);
  const killed = webProcesses(program);
  expect(killed.length).toBeGreaterThan(0);
  for (const pid of killed) process.kill(pid, 'SIGKILL');

  let back = false;
  for (let i = 0; i < 300 && !back; i++) {
    await sleep(100);
    back = await holds(bell);
  }
  expect(back, 'the launcher shows the signed-in frame again').toBe(true);
  const now = webProcesses(program);
  expect(now.length).toBe(killed.length);
  expect(now.filter((pid) => killed.includes(pid))).toEqual([]);

  // The reloaded page follows the live feed again: a notification raises its toast.
  const notify = JSON.stringify({ type: 'notify', id: 991, t: Date.now(), kind: 'update', title: 'Sau khi nạp lại' });
  expect(await pushLiveWhenConnected(running.serviceBase, notify, 20_000)).toBeGreaterThan(0);
  await running.session.waitFor(`[...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes('Sau khi nạp lại'))`, 10_000);
});
