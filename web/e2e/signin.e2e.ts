// Signing in and out for real: the program against the fake web service, with the credential
// store on a private Secret Service and the browser step fetched by the program itself (automated
// runs only); while signed in, the live feed connects to the service's live socket and a pushed
// notification reaches the launcher. Screenshots go to build/e2e-artifacts (or
// ORVANE_E2E_ARTIFACTS) for a look.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pushLiveWhenConnected, signIn, startAgainstFake, startWithFirstLine, stop, withKeyring, type AgainstFake } from './support/fake-service';
import { AT_REST } from './support/layout';
import { until } from './support/until';
import type { Session } from './support/webdriver';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? path.join(repo, 'build/e2e-artifacts');

const buttonNamed = (name: string) =>
  `[...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === ${JSON.stringify(name)} || b.textContent === ${JSON.stringify(name)})`;

describe('signing in and out against the fake web service', () => {
  let running: AgainstFake | undefined;
  let serviceBase = '';
  let session: Session;

  beforeAll(async () => {
    running = await startAgainstFake();
    ({ serviceBase, session } = running);
  });

  afterAll(async () => {
    await running?.stop();
  });

  it('starts signed out, on the sign-in page', async () => {
    await session.waitFor(buttonNamed('Đăng nhập bằng Steam qua web'));
    await session.evaluate(`document.fonts.ready`);
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(path.join(artifacts, 'signin-signed-out.png'), await session.screenshot());
  });

  it("signs in through the service's browser step and shows the user in the frame", async () => {
    await session.execute(`${buttonNamed('Đăng nhập bằng Steam qua web')}.click()`);
    await session.waitFor(`[...document.querySelectorAll('span')].some((s) => s.textContent === 'Người chơi thử')`, 20_000);
    expect(await session.execute(`return document.querySelector('h1').textContent`)).toBe('Trang chủ');
    expect(await session.execute(`return document.body.textContent.includes('76561198000000001')`)).toBe(true);
    await session.waitFor(AT_REST);
    writeFileSync(path.join(artifacts, 'signin-signed-in.png'), await session.screenshot());
  });

  it('connects the live feed and shows a pushed notification in the bell and the centre', async () => {
    // The header's live pill reads "Trực tiếp" once the feed is open.
    await session.waitFor(
      `[...document.querySelectorAll('[role="status"]')].some((s) => s.textContent === 'Trực tiếp')`,
      20_000,
    );
    expect(await session.evaluate(`window.__ORVANE__.invoke('live_status')`)).toEqual({ ok: true, value: 'open' });
    expect(await session.execute(`return ${buttonNamed('Thông báo')} !== undefined`)).toBe(true);

    // Markup in the texts must come out as text.
    const title = 'Bảo trì <i>máy chủ</i> tối nay';
    const body = 'Máy chủ tạm dừng <b>15 phút</b> để cập nhật.';
    const notice = {
      type: 'notify',
      t: Date.now(),
      id: 4242,
      kind: 'admin',
      title,
      body,
      meta: { by: 'Ban quản trị' },
      important: false,
    };
    expect(await pushLiveWhenConnected(serviceBase, JSON.stringify(notice))).toBe(1);

    await session.waitFor(buttonNamed('Thông báo, 1 chưa đọc'));
    expect(await session.execute(`return ${buttonNamed('Thông báo, 1 chưa đọc')}.textContent`)).toBe('1');
    await session.waitFor(AT_REST);
    writeFileSync(path.join(artifacts, 'signin-live-bell.png'), await session.screenshot());

    await session.execute(`${buttonNamed('Thông báo, 1 chưa đọc')}.click()`);
    await session.waitFor(`document.querySelector('[role="dialog"] li')`);
    const centre = await session.execute<{ heading: string; rows: { read: string | null; text: string }[]; markup: number }>(
      `const sheet = document.querySelector('[role="dialog"]');
       return {
         heading: sheet.querySelector('h2').textContent + ' / ' + sheet.querySelector('p').textContent,
         rows: [...sheet.querySelectorAll('li')].map((li) => ({ read: li.getAttribute('data-read'), text: li.textContent })),
         markup: sheet.querySelectorAll('i, b').length,
       };`,
    );
    expect(centre.heading).toBe('Thông báo / 1 chưa đọc');
    expect(centre.rows).toHaveLength(1);
    expect(centre.rows[0].read).toBe('false');
    expect(centre.rows[0].text).toContain('Tin từ admin');
    expect(centre.rows[0].text).toContain(title);
    expect(centre.rows[0].text).toContain(body);
    expect(centre.markup).toBe(0);
    expect(
      await session.execute(`return [...document.querySelectorAll('[role="dialog"] h3')].map((h) => h.textContent)`),
    ).toEqual(['Hôm nay']);
    await session.waitFor(AT_REST);
    writeFileSync(path.join(artifacts, 'signin-live-notification.png'), await session.screenshot());

    await session.execute(`document.querySelector('[role="dialog"] button[aria-label="Đóng"]').click()`);
    await session.waitFor(`!document.querySelector('[role="dialog"]')`);
  });

  it('signs out after the confirmation and shows the sign-in page again', async () => {
    // The user menu opens on a primary-button press.
    await session.execute(
      `[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Người chơi thử'))
         .dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerType: 'mouse' }));`,
    );
    await session.waitFor(`[...document.querySelectorAll('[role="menuitem"]')].some((m) => m.textContent === 'Đăng xuất')`);
    await session.execute(`[...document.querySelectorAll('[role="menuitem"]')].find((m) => m.textContent === 'Đăng xuất').click()`);
    await session.waitFor(`document.querySelector('[role="dialog"]')`);
    await session.execute(`document.querySelector('[role="dialog"]').querySelectorAll('button')[1].click()`);
    await session.waitFor(buttonNamed('Đăng nhập bằng Steam qua web'), 20_000);
    expect(await session.evaluate(`window.__ORVANE__.invoke('auth_status')`)).toEqual({
      ok: true,
      value: { loggedIn: false, user: null },
    });
  });
});

// The demo of scripts/run, started twice: the fake service keeps its sessions and its port in the
// demo folder, and the program its sign-in in the desktop's keyring, bound to the service's
// address. The second start is signed in without a word from the player.
describe('the demo started a second time', () => {
  it('is signed in: the service comes back at the address the stored sign-in belongs to', async () => {
    const demo = mkdtempSync(path.join(os.tmpdir(), 'orvane-demo-again-'));
    const dataDir = path.join(demo, 'data');
    mkdirSync(dataDir);
    const serviceArgs = ['--demo', '--sessions-file', path.join(demo, 'sessions.json'), '--port-file', path.join(demo, 'port')];
    // One keyring for both starts, as a desktop's is.
    const bus = await startWithFirstLine(withKeyring, ['sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; read -r _']);
    const start = () => startAgainstFake({ dataDir, serviceArgs, env: { DBUS_SESSION_BUS_ADDRESS: bus.line } });
    let running: AgainstFake | undefined;
    try {
      running = await start();
      await running.session.waitFor(buttonNamed('Đăng nhập bằng Steam qua web'));
      await signIn(running.session);
      const firstBase = running.serviceBase;
      await running.stop();
      running = undefined;

      running = await start();
      expect(running.serviceBase).toBe(firstBase);
      const status = await until(
        'signed in again',
        () => running!.session.evaluate<{ loggedIn: boolean; user: { name: string } | null }>(`window.__ORVANE__.invoke('auth_status')`),
        (s) => s.ok && s.value.loggedIn,
      );
      expect(status.ok && status.value.user?.name).toBe('Người chơi thử');
      await running.session.waitFor(`document.querySelector('h1')?.textContent === 'Trang chủ'`, 20_000);
    } finally {
      await running?.stop();
      await stop(bus.child, true);
      rmSync(demo, { recursive: true, force: true });
    }
  });
});
