// A sign-in that nobody else on the machine can end: while the service's start page is held back,
// requests without the attempt's state reach the program's loopback listener, as any local user
// could send them. Each gets the failure page and the sign-in goes on waiting; the player's own
// callback after them signs in.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startAgainstFake, type AgainstFake } from './support/fake-service';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe('a sign-in with somebody else knocking on its listener', () => {
  let running: AgainstFake | undefined;

  beforeAll(async () => {
    running = await startAgainstFake();
  });

  afterAll(async () => {
    await running?.stop();
  });

  it("turns away callbacks without the attempt's state and signs in with the player's own", async () => {
    const { session, serviceBase } = running!;
    await session.waitFor(`document.readyState === 'complete' && document.querySelector('#root h1')`, 60_000);
    expect(await (await fetch(`${serviceBase}/__fake/sign-in/hold`, { method: 'POST' })).ok).toBe(true);

    // Answered once the sign-in has gone through (or failed).
    const login = session.evaluate<unknown>(`window.__ORVANE__.invoke('login')`);

    let redirect: string | null = null;
    for (const until = Date.now() + 30_000; Date.now() < until && !redirect; ) {
      redirect = ((await (await fetch(`${serviceBase}/__fake/sign-in/held`)).json()) as { redirect: string | null }).redirect;
      if (!redirect) await sleep(100);
    }
    expect(redirect).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/callback$/);

    for (const query of ['?state=not-the-players&code=stolen', '?code=stolen', '?error=access_denied']) {
      const answer = await fetch(`${redirect}${query}`);
      expect(answer.status).toBe(200);
      const page = await answer.text();
      expect(page).toContain('Đăng nhập thất bại');
      expect(page).toContain('Phiên đăng nhập không khớp, thử lại');
    }
    // The driver runs one script at a time, and the login's is still waiting: only its answer tells
    // how the sign-in went, and it may come only after the release.
    expect(await (await fetch(`${serviceBase}/__fake/sign-in/release`, { method: 'POST' })).ok).toBe(true);
    expect(await login).toMatchObject({ ok: true, value: { loggedIn: true, user: { steamId: '76561198000000001' } } });
    await session.waitFor(`[...document.querySelectorAll('span')].some((s) => s.textContent === 'Người chơi thử')`, 20_000);
  });
});
