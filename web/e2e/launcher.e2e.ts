// The launcher window in the real program: the sign-in page with its own title bar and
// window buttons, the window buttons acting on the real window, and the signed-in frame laid
// out by WebKitGTK. Screenshots go to build/e2e-artifacts (or ORVANE_E2E_ARTIFACTS) for a look.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Driver, type Session } from './support/webdriver';

const artifacts =
  process.env.ORVANE_E2E_ARTIFACTS ?? fileURLToPath(new URL('../../build/e2e-artifacts', import.meta.url));

async function keepScreenshot(session: Session, name: string): Promise<void> {
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(path.join(artifacts, name), await session.screenshot());
}

// Presses a button the way a click would reach the page.
const press = (session: Session, name: string) =>
  session.execute(
    `const b = [...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === arguments[0] || b.textContent === arguments[0]);
     if (!b) throw new Error('no button ' + arguments[0]);
     b.click();`,
    name,
  );

const box = (session: Session, selector: string) =>
  session.execute<{ x: number; y: number; width: number; height: number } | null>(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return { x: r.x, y: r.y, width: r.width, height: r.height };`,
    selector,
  );

describe('the launcher, signed out', () => {
  let driver: Driver;
  let session: Session;

  beforeAll(async () => {
    driver = await Driver.start();
    session = await driver.newSession();
    await session.waitFor(`[...document.querySelectorAll('button')].some((b) => b.textContent === 'Đăng nhập bằng Steam qua web')`);
    await session.evaluate(`document.fonts.ready`);
  });

  afterAll(async () => {
    await session?.close().catch(() => {});
    await driver?.stop();
  });

  it('shows the sign-in page under its own title bar with the window buttons', async () => {
    const page = await session.execute<Record<string, unknown>>(`
      const bar = document.querySelector('[data-drag-region]');
      const buttons = [...bar.querySelectorAll('button')].map((b) => [b.getAttribute('aria-label'), b.getBoundingClientRect().width]);
      const logo = document.querySelector('img[alt="Orvane"]');
      return {
        bar: [bar.getBoundingClientRect().top, bar.getBoundingClientRect().height, bar.textContent],
        buttons,
        heading: document.querySelector('h1').textContent,
        logo: logo && logo.complete && logo.naturalWidth > 0 && logo.getBoundingClientRect().width,
        scrolls: document.scrollingElement.scrollHeight > innerHeight,
      };`);
    expect(page).toEqual({
      bar: [0, 36, 'Orvane'],
      buttons: [
        ['Thu nhỏ', 44],
        ['Phóng to', 44],
        ['Đóng xuống khay', 44],
      ],
      heading: 'Orvane',
      logo: 112,
      scrolls: false,
    });
    await keepScreenshot(session, 'sign-in.png');
  });

  it('follows the real window when it is maximised and restored', async () => {
    await press(session, 'Phóng to');
    await session.waitFor(`document.querySelector('[aria-label="Thu về"]') && innerWidth > 1100`);
    await press(session, 'Thu về');
    await session.waitFor(`document.querySelector('[aria-label="Phóng to"]') && innerWidth === 1100`);
  });
});

// Until the program can sign in against a service here, the host's sign-in event and a live
// notification are delivered through the bridge's own event entry, as the host delivers them.
// This checks the frame as WebKitGTK lays it out; the commands still go to the real host.
describe('the signed-in frame in WebKitGTK', () => {
  let driver: Driver;
  let session: Session;

  beforeAll(async () => {
    driver = await Driver.start();
    session = await driver.newSession();
    await session.waitFor(`document.querySelector('#root h1')`);
    await session.execute(
      `window.__ORVANE__.__emit('auth://changed', arguments[0]);`,
      {
        loggedIn: true,
        user: {
          steamId: '76561198000000042',
          name: 'Người chơi thử',
          avatar: null,
          admin: false,
          ban: { expiresAt: Date.now() + (26 * 60 + 5) * 60_000, message: 'Phá hoại tổ' },
        },
      },
    );
    await session.waitFor(`[...document.querySelectorAll('span')].some((s) => s.textContent === 'Người chơi thử')`);
    await session.evaluate(`document.fonts.ready`);
  });

  afterAll(async () => {
    await session?.close().catch(() => {});
    await driver?.stop();
  });

  it('lays out the sidebar, the header and the page area', async () => {
    const sidebar = await box(session, '[data-state] > [data-state]');
    const inset = await box(session, 'main');
    const header = await box(session, 'main > header');
    const area = await session.execute<Record<string, unknown>>(`
      const area = document.querySelector('main > header').nextElementSibling;
      const ban = area.querySelector('[role="alert"]');
      return {
        heading: document.querySelector('h1').textContent,
        overflowX: area.scrollWidth > area.clientWidth,
        ban: ban && ban.textContent,
        banWidth: ban && ban.getBoundingClientRect().width,
        status: document.querySelector('[role="status"]').textContent,
      };`);
    expect(sidebar).toMatchObject({ x: 0, y: 0, width: 248, height: 720 });
    // The main area sits 8 px from the window's edges, beside the sidebar.
    expect(inset).toEqual({ x: 248, y: 8, width: 1100 - 248 - 8, height: 720 - 16 });
    expect(header).toMatchObject({ height: 44, width: inset!.width - 2 });
    expect(area).toMatchObject({
      heading: 'Trang chủ',
      overflowX: false,
      ban: expect.stringMatching(/^Bạn đang bị cấm, còn 1 ngày 2 giờ \(hết hạn \d\d:\d\d \d\d\/\d\d\)Phá hoại tổ$/),
      banWidth: 768,
      status: 'Ngoại tuyến',
    });
  });

  it('counts a pushed notification on the bell and shows it as a toast', async () => {
    await session.execute(`window.__ORVANE__.__emit('live://msg', arguments[0]);`, {
      type: 'notify',
      id: 501,
      t: Date.now(),
      kind: 'admin',
      title: 'Tối nay bảo trì 30 phút',
      body: '',
      important: false,
    });
    await session.waitFor(`document.querySelector('[aria-label="Thông báo, 1 chưa đọc"]')`);
    await session.waitFor(`document.querySelector('[data-sonner-toast][data-mounted="true"]')`);
    // Let the toast finish coming in before the picture.
    await new Promise((resolve) => setTimeout(resolve, 600));
    await keepScreenshot(session, 'signed-in.png');
    const toast = await session.execute<string>(`return document.querySelector('[data-sonner-toast]').textContent`);
    expect(toast).toBe('Tối nay bảo trì 30 phútTin từ adminXem');
  });
});
