// Signing in and out for real: the program against the fake web service, with the credential
// store on a private Secret Service and the browser step fetched by the program itself (automated
// runs only); while signed in, the live feed connects to the service's live socket and a pushed
// notification reaches the launcher. Screenshots go to build/e2e-artifacts (or
// ORVANE_E2E_ARTIFACTS) for a look.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pushLiveWhenConnected, startAgainstFake, type AgainstFake } from './support/fake-service';
import { AT_REST } from './support/layout';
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
