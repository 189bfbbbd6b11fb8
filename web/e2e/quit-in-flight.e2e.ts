// Quitting whatever is in flight, and a sign-out that crosses a sign-in. SIGTERM while a web
// request is held open by the service, or while a sign-in waits for its code exchange, ends the
// program within its 3 s shutdown limit: the request is cancelled, not left to run into the
// shared client's 10 s time-out. A sign-out sent just after a sign-in always has the last word, and
// the launcher and the overlay saving different settings at the same moment both keep their edit.
import http from 'node:http';
import type { Socket } from 'node:net';
import { afterEach, describe, expect, it } from 'vitest';
import { programLog, programPid, signIn, startAgainstFake, terminate, type AgainstFake } from './support/fake-service';
import { Driver, type Session } from './support/webdriver';

// The program's shutdown limit: closing down waits for no part longer than this.
const SHUTDOWN_LIMIT_MS = 3000;

// A web service that answers the sign-in's start page with the redirect to the program's loopback
// callback and holds every other request open without an answer.
async function holdingService() {
  const held: string[] = [];
  const sockets = new Set<Socket>();
  const waiters: (() => void)[] = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    if (url.pathname === '/api/auth/app/start') {
      const back = new URL(url.searchParams.get('redirect')!);
      back.searchParams.set('code', 'held-code');
      back.searchParams.set('state', url.searchParams.get('state')!);
      res.writeHead(302, { location: back.href }).end();
      return;
    }
    held.push(url.pathname);
    for (const wake of waiters.splice(0)) wake();
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
  return {
    base,
    // Resolves once a request for `pathname` is held.
    async holding(pathname: string, timeoutMs = 20_000) {
      const until = Date.now() + timeoutMs;
      while (!held.includes(pathname)) {
        if (Date.now() > until) throw new Error(`no request for ${pathname}; held: ${held.join(', ')}`);
        await new Promise<void>((resolve) => {
          waiters.push(resolve);
          setTimeout(resolve, 200);
        });
      }
    },
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

function expectCompleteLog(dataDir: string) {
  const lines = programLog(dataDir).trimEnd().split('\n');
  expect(lines.some((l) => l.endsWith('SIGTERM received, quitting'))).toBe(true);
  expect(lines[lines.length - 1]).toMatch(/\] stopped, exit code 0$/);
}

describe('quitting while the web service holds a request', () => {
  let service: Awaited<ReturnType<typeof holdingService>> | undefined;
  let driver: Driver | undefined;
  afterEach(async () => {
    await driver?.stop();
    await service?.close();
  });

  it.each([
    ['a proxied call', `window.__ORVANE__.invoke('server_status')`, '/api/server'],
    ['the sign-in’s code exchange', `window.__ORVANE__.invoke('login')`, '/api/auth/app/exchange'],
  ])('ends within the shutdown limit during %s', async (_name, call, heldPath) => {
    service = await holdingService();
    driver = await Driver.start({ env: { ORVANE_API: service.base, ORVANE_WEB: service.base, ORVANE_TEST_URL_OPENER: 'fetch' } });
    const session: Session = await driver.newSession();
    await session.waitFor(`document.readyState === 'complete'`);
    await session.execute(`${call}.catch(() => {}); return null`);
    await service.holding(heldPath);

    const took = await terminate(programPid(driver.dataDir));
    console.log(`SIGTERM with ${heldPath} held: ended after ${Math.round(took)} ms`);
    expect(took).toBeLessThan(SHUTDOWN_LIMIT_MS);
    expectCompleteLog(driver.dataDir);
  });
});

describe('a sign-out sent together with a sign-in', () => {
  let running: AgainstFake | undefined;
  afterEach(async () => {
    await running?.stop();
  });

  it('is never followed by a sign-in (20 rounds, the sign-out 0 to 5 ms later)', async () => {
    running = await startAgainstFake();
    const { session } = running;
    await session.waitFor(`document.readyState === 'complete'`);
    // Signed in once first, so the browser step of the service is warm.
    await signIn(session);
    const rounds: { login: string; after: boolean }[] = [];
    for (let round = 0; round < 20; round++) {
      const outcome = await session.evaluate<{ login: string; after: boolean }>(`(async () => {
        const invoke = window.__ORVANE__.invoke;
        await invoke('logout');
        const login = invoke('login').then(() => 'ok', (e) => String(e));
        await new Promise((r) => setTimeout(r, ${round % 6}));
        await invoke('logout');
        // Once the sign-in has answered it changes nothing more: what stands now is final.
        const answered = await login;
        return { login: answered, after: (await invoke('auth_status')).loggedIn };
      })()`);
      if (!outcome.ok) throw new Error(`round ${round}: ${JSON.stringify(outcome.error)}`);
      rounds.push(outcome.value);
    }
    console.log(`login answers: ${rounds.map((r) => r.login).join(' | ')}`);
    expect(rounds.filter((r) => r.after)).toEqual([]);
  });
});

describe('the launcher and the overlay saving settings at once', () => {
  let running: AgainstFake | undefined;
  afterEach(async () => {
    await running?.stop();
  });

  it('keeps both edits (20 rounds, each window a field of its own, both on the record both last got)', async () => {
    running = await startAgainstFake();
    const { session, driver } = running;
    await session.waitFor(`document.readyState === 'complete'`);
    const main = await driver.request<string>('GET', `/session/${session.id}/window`);
    const handles = await driver.request<string[]>('GET', `/session/${session.id}/window/handles`);
    const overlay = handles.find((h) => h !== main)!;
    const switchTo = (handle: string) => driver.request('POST', `/session/${session.id}/window`, { handle });
    // Each round, both windows read the record first; then both save their own field at the same
    // instant, so the two saves cross in the host. The round is judged only once both saves have
    // answered, whatever the machine's load.
    const arm = (field: 'size' | 'kills', round: number, saveAt: number) => `
      window.__round = (async () => {
        const invoke = window.__ORVANE__.invoke;
        const based = await invoke('get_settings');
        const mine = structuredClone(based);
        if (${JSON.stringify(field)} === 'size') mine.overlay.minimap.size = 150 + ${round};
        else mine.overlay.kills = ${round % 2 === 0};
        await new Promise((r) => setTimeout(r, Math.max(0, ${saveAt} - Date.now())));
        await invoke('save_settings', { settings: mine, basedOn: based });
      })();
      return null`;
    const saved = async (where: string) => {
      const outcome = await session.evaluate<null>('window.__round');
      if (!outcome.ok) throw new Error(`${where}: ${JSON.stringify(outcome.error)}`);
    };
    const kept: boolean[] = [];
    for (let round = 0; round < 20; round++) {
      const saveAt = Date.now() + 500;
      await session.execute(arm('size', round, saveAt));
      await switchTo(overlay);
      await session.execute(arm('kills', round, saveAt));
      await saved(`round ${round}, overlay`);
      await switchTo(main);
      await saved(`round ${round}, launcher`);
      const stored = await session.evaluate<{ overlay: { minimap: { size: number }; kills: boolean } }>(
        `window.__ORVANE__.invoke('get_settings')`,
      );
      if (!stored.ok) throw new Error(JSON.stringify(stored.error));
      kept.push(stored.value.overlay.minimap.size === 150 + round && stored.value.overlay.kills === (round % 2 === 0));
    }
    expect(kept).toEqual(Array(20).fill(true));
  });
});
