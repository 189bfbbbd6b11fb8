// Reports end to end: the real program against the fake web service's report endpoint. A page
// error becomes one report; the player's log report answers its id with the log masked; a game
// crash folder in a fake Steam compatibility prefix is reported once across restarts; a report
// that finds the service down waits in the queue and goes out at the next start.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync, appendFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { fakeService, programLog, signIn, startAgainstFake, startWithFirstLine, stop, type AgainstFake } from './support/fake-service';
import { Driver, type Session } from './support/webdriver';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface Received {
  authorization: string;
  report: { kind: string; message: string; log?: string; context?: Record<string, unknown>; at: number };
}

async function reports(serviceBase: string): Promise<Received[]> {
  const reply = await fetch(`${serviceBase}/__fake/reports`);
  return (await reply.json()) as Received[];
}

async function waitForReports(serviceBase: string, count: number, timeoutMs: number): Promise<Received[]> {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const got = await reports(serviceBase);
    if (got.length >= count || Date.now() >= until) return got;
    await sleep(200);
  }
}

async function waitFor(check: () => boolean, timeoutMs: number, what: string): Promise<void> {
  const until = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() >= until) throw new Error(`timed out waiting for ${what}`);
    await sleep(200);
  }
}

// Throws in the page outside any handler, as a broken component would.
const throwInPage = (session: Session, message: string) =>
  session.execute(`setTimeout(() => { throw new Error(${JSON.stringify(message)}); }, 0);`);

const tempDirs: string[] = [];
function tempDir(prefix: string): string {
  const dir = mkdtempSync(path.join(os.tmpdir(), prefix));
  tempDirs.push(dir);
  return dir;
}

afterAll(() => {
  for (const dir of tempDirs) rmSync(dir, { recursive: true, force: true });
});

describe('reports against the fake web service', () => {
  let running: AgainstFake | undefined;

  afterAll(async () => {
    await running?.stop();
  });

  it('sends a page error once, and answers a log report with its id', async () => {
    running = await startAgainstFake();
    const { serviceBase, session, driver } = running;
    await session.waitFor(`document.readyState === 'complete'`);
    await signIn(session);

    await throwInPage(session, 'Trang hỏng ở 10.20.30.40');
    await throwInPage(session, 'Trang hỏng ở 10.20.30.40');
    const [error] = await waitForReports(serviceBase, 1, 10_000);
    expect(error.report.kind).toBe('error');
    // WebKit's error event names the error's type first.
    expect(error.report.message).toBe('Error: Trang hỏng ở x.x.x.x');
    expect(error.report.context).toMatchObject({ window: 'main', detect: { gameDetected: false }, overlay: {} });
    expect(error.authorization).toMatch(/^Bearer [\w-]+$/);

    // A token written into the program's log never leaves it.
    appendFileSync(path.join(driver.dataDir, 'Orvane', 'logs', 'orvane.log'), 'debug: Authorization: Bearer orv_planted_token\n');
    const answer = await session.evaluate<string>(
      `window.__ORVANE__.invoke('send_log', { note: ' Mất kết nối ', context: { window: 'main', page: '#/account', view: { w: 1, h: 1, dpr: 1 } } })`,
    );
    // The host handled both page errors before this request, and logs each report it makes as it
    // makes it: one made, and the service holds that one.
    expect(programLog(driver.dataDir).match(/report error: Error: Trang hỏng ở x\.x\.x\.x$/gm)).toHaveLength(1);
    const all = await reports(serviceBase);
    expect(all.filter((r) => r.report.kind === 'error')).toHaveLength(1);
    const log = all.find((r) => r.report.kind === 'log');
    expect(answer).toEqual({ ok: true, value: 'rep-2' });
    expect(log?.report.message).toBe('Mất kết nối');
    expect(log?.report.context).toMatchObject({ page: '#/account', uptimeS: expect.any(Number) });
    expect(log?.report.log).toContain('Authorization: Bearer ***');
    expect(log?.report.log).not.toContain('orv_planted_token');
    expect(JSON.stringify(all)).not.toContain('orv_planted_token');

    await running.stop();
    running = undefined;
  });

  it('reports a new game crash folder once, and not again after a restart', async () => {
    // A Steam installation whose second library holds the game's compatibility prefix.
    const home = tempDir('orvane-steam-');
    const library = path.join(home, 'games');
    mkdirSync(path.join(home, 'xdg', 'Steam', 'steamapps'), { recursive: true });
    writeFileSync(
      path.join(home, 'xdg', 'Steam', 'steamapps', 'libraryfolders.vdf'),
      `"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"${path.join(home, 'xdg', 'Steam')}"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"${library}"\n\t}\n}\n`,
    );
    const saved = path.join(library, 'steamapps/compatdata/376210/pfx/drive_c/users/steamuser/AppData/Local/TheIsle/Saved');
    mkdirSync(path.join(saved, 'Crashes', 'UECC-Windows-OLD'), { recursive: true });
    const dataDir = tempDir('orvane-e2e-crash-');
    const env = { XDG_DATA_HOME: path.join(home, 'xdg') };

    running = await startAgainstFake({ env, dataDir });
    const seen = path.join(dataDir, 'Orvane', 'crash-seen.txt');
    await waitFor(() => existsSync(seen), 15_000, 'the seen file');
    const crash = path.join(saved, 'Crashes', 'UECC-Windows-NEW');
    mkdirSync(crash);
    writeFileSync(
      path.join(crash, 'CrashContext.runtime-xml'),
      '<FGenericCrashContext><RuntimeProperties><CrashType>Crash</CrashType><ErrorMessage>Access violation at 0x0000</ErrorMessage><CallStack>TheIsle!Tick()</CallStack></RuntimeProperties></FGenericCrashContext>',
    );
    writeFileSync(path.join(crash, 'TheIsle.log'), 'LogInit: start\nLogWindows: Error: crash\n');
    const got = await waitForReports(running.serviceBase, 1, 40_000);
    expect(got.map((r) => r.report.kind)).toEqual(['game-crash']);
    expect(got[0].report).toMatchObject({
      message: 'Access violation at 0x0000',
      log: 'LogInit: start\nLogWindows: Error: crash',
      context: { crashFolder: 'UECC-Windows-NEW', crashType: 'Crash', gameLogLines: 30 },
    });
    await running.stop();

    // The next start remembers it. A crash that comes after the start is reported by the scan that
    // would find the old folder again, and that scan takes the folders in name order: once the new
    // one's report is in, a report of the old one would have been made and logged before it.
    running = await startAgainstFake({ env, dataDir });
    const later = path.join(saved, 'Crashes', 'UECC-Windows-NEWER');
    mkdirSync(later);
    writeFileSync(
      path.join(later, 'CrashContext.runtime-xml'),
      '<FGenericCrashContext><RuntimeProperties><CrashType>Crash</CrashType><ErrorMessage>Access violation at 0x0008</ErrorMessage></RuntimeProperties></FGenericCrashContext>',
    );
    const again = await waitForReports(running.serviceBase, 1, 40_000);
    expect(again.map((r) => [r.report.kind, r.report.context?.crashFolder])).toEqual([['game-crash', 'UECC-Windows-NEWER']]);
    expect(programLog(dataDir).match(/game crash detected: UECC-Windows-NEW$/gm)).toHaveLength(1);
    await running.stop();
    running = undefined;
  }, 120_000);

  it('keeps a report in the queue while the service is down and sends it at the next start', async () => {
    const port = await new Promise<number>((resolve) => {
      const server = net.createServer();
      server.listen(0, '127.0.0.1', () => {
        const { port: p } = server.address() as net.AddressInfo;
        server.close(() => resolve(p));
      });
    });
    const base = `http://127.0.0.1:${port}`;
    const dataDir = tempDir('orvane-e2e-queue-');
    const queue = path.join(dataDir, 'Orvane', 'reports');

    const offline = await Driver.start({ dataDir, env: { ORVANE_API: base } });
    try {
      const session = await offline.newSession();
      await session.waitFor(`document.readyState === 'complete'`);
      await throwInPage(session, 'Lỗi khi mất mạng');
      // Written to a temporary name and then renamed: the report is kept once it has its own name.
      const kept = () => (existsSync(queue) ? readdirSync(queue) : []);
      await waitFor(() => kept().some((name) => /^\d{13}-error\.json$/.test(name)), 30_000, 'the queued report');
      expect(kept()).toEqual([expect.stringMatching(/^\d{13}-error\.json$/)]);
      await session.close().catch(() => {});
    } finally {
      await offline.stop();
    }

    const service = await startWithFirstLine(fakeService, ['--port', String(port)]);
    const online = await Driver.start({ dataDir, env: { ORVANE_API: base } });
    try {
      const session = await online.newSession();
      await session.waitFor(`document.readyState === 'complete'`);
      const got = await waitForReports(base, 1, 40_000);
      expect(got.map((r) => [r.report.kind, r.report.message])).toEqual([['error', 'Error: Lỗi khi mất mạng']]);
      await waitFor(() => readdirSync(queue).length === 0, 15_000, 'the queue to empty');
      await session.close().catch(() => {});
    } finally {
      await online.stop();
      await stop(service.child);
    }
  }, 120_000);
});
