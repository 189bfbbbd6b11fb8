// The launcher's pages filled from the fake web service's demo world in the real program: home,
// the profile card, quests and the account, each at 1100 x 720 and maximised, and the actions
// that change the service's state (a friend request accepted, a quest reward claimed, the card
// saved), read back from the service. Screenshots go to build/e2e-artifacts (or
// ORVANE_E2E_ARTIFACTS) for a look.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pushLiveWhenConnected, signIn, startAgainstFake, type AgainstFake } from './support/fake-service';
import { AT_REST } from './support/layout';
import type { Session } from './support/webdriver';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? path.join(repo, 'build/e2e-artifacts');

const buttonNamed = (name: string, within = 'document') =>
  `[...${within}.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === ${JSON.stringify(name)} || b.textContent === ${JSON.stringify(name)})`;
const textShown = (text: string) => `document.querySelector('main').textContent.includes(${JSON.stringify(text)})`;
const toastShown = (text: string) =>
  `[...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes(${JSON.stringify(text)}))`;

describe('the launcher pages against the fake web service', () => {
  let running: AgainstFake | undefined;
  let session: Session;

  const press = async (name: string, within?: string) => {
    await session.waitFor(`${buttonNamed(name, within)} && !${buttonNamed(name, within)}.disabled`);
    await session.execute(`${buttonNamed(name, within)}.click()`);
  };

  const open = async (label: string, ready: string) => {
    await press(label);
    await session.waitFor(`document.querySelector('h1').textContent === ${JSON.stringify(label)}`);
    await session.waitFor(ready, 15_000);
  };

  // The page at the launcher's own size and maximised, kept for a look.
  const shoot = async (name: string, whileMaximised?: () => Promise<void>) => {
    mkdirSync(artifacts, { recursive: true });
    await session.evaluate(`document.fonts.ready`);
    await session.waitFor(AT_REST);
    expect(await session.execute(`return innerWidth`)).toBe(1100);
    writeFileSync(path.join(artifacts, `${name}-1100x720.png`), await session.screenshot());
    await press('Phóng to');
    // The window fills the screen's work area and the page has come to rest at that size.
    await session.waitFor(
      `document.querySelector('[aria-label="Thu về"]') && innerWidth === screen.availWidth && innerHeight === screen.availHeight && ${AT_REST}`,
      15_000,
    );
    writeFileSync(path.join(artifacts, `${name}-maximised.png`), await session.screenshot());
    const overflow = await session.execute<boolean>(
      `const area = document.querySelector('main > header').nextElementSibling; return area.scrollWidth > area.clientWidth`,
    );
    await whileMaximised?.();
    await press('Thu về');
    await session.waitFor(`document.querySelector('[aria-label="Phóng to"]') && innerWidth === 1100`, 15_000);
    expect(overflow).toBe(false);
  };

  beforeAll(async () => {
    running = await startAgainstFake();
    session = running.session;
    await signIn(session);
    await session.waitFor(`[...document.querySelectorAll('[role="status"]')].some((s) => s.textContent === 'Trực tiếp')`, 20_000);
    // The service announces the player's friends on the live feed.
    for (const [steamId, name, online, dino] of [
      ['76561198000000011', 'Lan Anh', true, { class: 'Tenontosaurus', growth: 0.82 }],
      ['76561198000000012', 'Quốc Bảo', true, { class: 'Carnotaurus', growth: 0.47 }],
      ['76561198000000013', 'Thảo Vy', false, null],
    ] as const) {
      const reached = await pushLiveWhenConnected(running.serviceBase, JSON.stringify({ type: 'friend', t: Date.now(), steamId, name, online, dino }));
      expect(reached).toBe(1);
    }
  }, 60_000);

  afterAll(async () => {
    await running?.stop();
  });

  it('fills the home page: server, kills with their chart, friends and voice', async () => {
    await session.waitFor(textShown('87 / 120') + ` && document.querySelector('.recharts-area-curve')`, 15_000);
    await session.waitFor(textShown('2 / 3'));
    const cards = await session.execute<string[]>(`return [...document.querySelectorAll('[role="group"]')].slice(0, 4).map((g) => g.textContent)`);
    expect(cards[0]).toContain('Orvane #1 · Gateway');
    expect(cards[1]).toMatch(/^Kill 24 giờ qua\d+/);
    expect(cards[2]).toContain('Lan Anh · Tenontosaurus');
    const rows = await session.execute<number>(`return document.querySelectorAll('tbody tr').length`);
    expect(rows).toBe(10);
    // The chart follows its card's width.
    const chartFits = `(() => {
      const box = document.querySelector('[data-kill-chart]').getBoundingClientRect().width;
      const svg = document.querySelector('[data-kill-chart] svg.recharts-surface').getBoundingClientRect().width;
      return Math.abs(box - svg) < 4;
    })()`;
    await shoot('home', () => session.waitFor(chartFits, 5000));
  });

  it('accepts a friend request, and the service keeps it', async () => {
    await press('Bạn bè2');
    await session.waitFor(textShown('Minh Châu') + ' && ' + textShown('đang chờ trả lời'));
    const minh = `[...document.querySelectorAll('li')].find((li) => li.getAttribute('aria-label') === 'Minh Châu')`;
    await press('Chấp nhận', minh);
    // The list comes back from the service without the request.
    await session.waitFor(`!${minh} && ${textShown('1 mới')}`);
    await shoot('home-friends');
  });

  it('fills the card page and saves an edited card', async () => {
    // The clan and the level come from loads of their own, which may land after the card.
    await open(
      'Thẻ hồ sơ',
      `document.querySelector('[data-profile-card] [data-field="CLAN"]') && ${textShown('Lưu thẻ')}`,
    );
    const face = await session.execute<Record<string, unknown>>(`
      const card = document.querySelector('[data-profile-card]');
      const bg = card.querySelector('img[src="/card/nhat-ky.webp"]');
      return {
        background: bg && bg.complete && bg.naturalWidth,
        clan: card.querySelector('[data-field="CLAN"]').textContent,
        motto: card.querySelector('[data-card-motto]').textContent,
        width: Math.round(card.getBoundingClientRect().width),
      };`);
    expect(face).toMatchObject({ background: 1200, clan: 'Răng Nanh [RNG]', motto: '“Đi săn lúc bình minh”' });
    await shoot('card');

    const team = `[...document.querySelectorAll('label')].find((l) => l.textContent.startsWith('Team'))?.querySelector('input')`;
    expect(await session.typeInto(team, 'Bầy Đá Đỏ')).toBe('Bầy Đá Đỏ');
    await press('Lưu thẻ');
    await session.waitFor(toastShown('Đã lưu thẻ'));
    // Loaded again from the service on the next visit.
    await open('Nhiệm vụ', textShown('Hằng ngày'));
    await open('Thẻ hồ sơ', `document.querySelector('[data-field="TEAM"]')?.textContent === 'Bầy Đá Đỏ'`);
  });

  it('fills the quests page and claims a reward', async () => {
    await open('Nhiệm vụ', textShown('Hằng tuần') + ' && ' + textShown('45.000 coin'));
    await shoot('quests');
    const hunt = `[...document.querySelectorAll('li')].find((li) => li.getAttribute('aria-label') === 'Săn mồi')`;
    await press('Nhận thưởng', hunt);
    await session.waitFor(toastShown('+250 coin · +25 EXP'));
    await session.waitFor(`${textShown('45.250 coin')} && ${hunt}.textContent.includes('Đã nhận')`);
  });

  it('fills the account page and sends a log report', async () => {
    await open('Tài khoản', textShown('76561198000000001') + ' && ' + buttonNamed('Bật'));
    await shoot('account');
    // The page shows the host's real answer: its success, or the host's own error text.
    await press('Gửi log');
    await session.waitFor(`document.querySelector('[data-sonner-toast]')`);
    const toast = await session.execute<string>(`return document.querySelector('[data-sonner-toast]').textContent`);
    if (!toast.includes('Đã gửi báo lỗi cho admin')) {
      const direct = await session.evaluate(`window.__ORVANE__.invoke('send_log', { note: '', context: {} })`);
      expect(direct.ok).toBe(false);
      expect(toast).toContain((direct as { error: string }).error);
    }
  });
});
