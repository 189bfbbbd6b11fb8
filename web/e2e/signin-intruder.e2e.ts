// A callback without the attempt's state: while the service's start page is held back, a request
// without the attempt's state reaches the program's loopback listener, as any local user could
// send it. It gets the failure page, the sign-in ends with the state mismatch and its code is never
// exchanged; the program stays signed out.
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

  it("ends the sign-in on a callback without the attempt's state and stays signed out", async () => {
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

    const answer = await fetch(`${redirect}?state=not-the-players&code=stolen`);
    expect(answer.status).toBe(200);
    const page = await answer.text();
    expect(page).toContain('Đăng nhập thất bại');
    expect(page).toContain('Phiên đăng nhập không khớp, thử lại');
    // The listener is closed with the attempt: a second request finds nobody.
    await expect(fetch(`${redirect}?code=stolen`)).rejects.toThrow();
    expect(await login).toEqual({ ok: false, error: 'Phiên đăng nhập không khớp, thử lại' });
    // The held start page may go now: its callback finds the listener closed.
    expect(await (await fetch(`${serviceBase}/__fake/sign-in/release`, { method: 'POST' })).ok).toBe(true);
    expect(await session.evaluate<unknown>(`window.__ORVANE__.invoke('auth_status')`)).toMatchObject({
      ok: true,
      value: { loggedIn: false, user: null },
    });
  });
});
