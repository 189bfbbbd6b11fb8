// What following the game costs while nobody touches anything: the program signed in, the
// stand-in game in front, the overlay shown over it. Samples the program's CPU time over
// BENCH_SECONDS (60 by default) and prints it as a share of one core, for the whole process, its
// main thread, and its unnamed threads (the game-window watch and the key poll; the other
// threads of the program carry names; BENCH_THREADS=1 lists them one by one).
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import { fakeService, programPid, threadTimes, withKeyring } from '../support/fake-service';
import { binary, Driver } from '../support/webdriver';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
const seconds = Number(process.env.BENCH_SECONDS ?? 60);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function start(command: string, args: string[]): { child: ChildProcess; lines: string[] } {
  const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'], detached: true });
  const lines: string[] = [];
  createInterface({ input: child.stdout! }).on('line', (l) => lines.push(l.trim()));
  return { child, lines };
}

async function firstLine(lines: string[], pattern: RegExp): Promise<string> {
  for (let i = 0; i < 200; i++) {
    const line = lines.find((l) => pattern.test(l));
    if (line) return line;
    await sleep(50);
  }
  throw new Error(`no line matching ${pattern}`);
}

function stop(child: ChildProcess) {
  if (child.pid !== undefined && child.exitCode === null) {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // gone already
    }
  }
}

it(`costs little to follow the game for ${seconds} s`, async () => {
  const build = path.join(repo, 'build/fake-game');
  execFileSync('cmake', ['-S', path.join(repo, 'tools/fake-game'), '-B', build], { stdio: 'ignore' });
  execFileSync('cmake', ['--build', build], { stdio: 'ignore' });
  const service = start(fakeService, []);
  const keyring = start(withKeyring, ['sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; read -r _']);
  const driver = await Driver.start({
    env: {
      ORVANE_API: await firstLine(service.lines, /^http/),
      ORVANE_TEST_URL_OPENER: 'fetch',
      DBUS_SESSION_BUS_ADDRESS: await firstLine(keyring.lines, /./),
    },
  });
  const game = start(path.join(build, 'TheIsleClient-Win64-Shipping.exe'), ['--geometry', '1280x720+100+100']);
  try {
    const session = await driver.newSession();
    await session.waitFor(`document.readyState === 'complete'`);
    expect(await session.evaluate(`window.__ORVANE__.invoke('login')`)).toMatchObject({ ok: true });
    const gameWindow = (await firstLine(game.lines, /^ready /)).split(' ')[1];
    execFileSync('xdotool', ['windowactivate', '--sync', gameWindow]);
    const overlay = execFileSync('xdotool', ['search', '--name', '^Orvane Overlay$'], { encoding: 'utf8' }).trim();
    for (let i = 0; i < 100 && !/IsViewable/.test(execFileSync('xwininfo', ['-id', overlay], { encoding: 'utf8' })); i++) {
      await sleep(100);
    }
    expect(execFileSync('xwininfo', ['-id', overlay], { encoding: 'utf8' })).toMatch(/IsViewable/);
    await sleep(3000); // let the pages settle

    const pid = programPid(driver.dataDir);
    const before = threadTimes(pid);
    const startedAt = performance.now();
    await sleep(seconds * 1000);
    const after = threadTimes(pid);
    const elapsed = (performance.now() - startedAt) / 1000;

    const share = (ns: number) => `${((100 * ns) / 1e9 / elapsed).toFixed(3)}%`;
    let total = 0;
    let main = 0;
    let unnamed = 0;
    const named = new Map<string, number>();
    for (const [tid, { name, ns }] of after) {
      const used = ns - (before.get(tid)?.ns ?? 0);
      total += used;
      if (tid === pid) main += used;
      else if (name === path.basename(binary).slice(0, 15)) {
        unnamed += used;
        if (process.env.BENCH_THREADS) console.log(`  thread ${tid}: ${share(used)}`);
      }
      else named.set(name, (named.get(name) ?? 0) + used);
    }
    console.log(`over ${elapsed.toFixed(1)} s with the overlay shown over the game and no input:`);
    console.log(`  whole process     ${share(total)} of one core`);
    console.log(`  main thread       ${share(main)}`);
    console.log(`  unnamed threads   ${share(unnamed)} (the game-window watch and the key poll)`);
    for (const [name, used] of [...named].sort((a, b) => b[1] - a[1]).slice(0, 6)) {
      console.log(`  ${name.padEnd(17)} ${share(used)}`);
    }
    await session.close().catch(() => {});
  } finally {
    stop(game.child);
    await driver.stop();
    keyring.child.stdin?.end();
    await sleep(500);
    stop(keyring.child);
    stop(service.child);
  }
});
