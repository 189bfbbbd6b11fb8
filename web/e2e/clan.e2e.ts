// The clan and privacy pages in the real program against the fake web service's clan world:
// the player leads "Răng Nanh", promotes a member, edits two privacy settings in quick
// succession, hands the clan over and leaves, asks to join a clan, joins another through its
// invitation, leaves it and founds a clan of their own. Screenshots go to build/e2e-artifacts
// (or ORVANE_E2E_ARTIFACTS) for a look.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signIn, startAgainstFake, type AgainstFake } from './support/fake-service';
import { AT_REST } from './support/layout';
import { until } from './support/until';
import type { Session } from './support/webdriver';

const artifacts =
  process.env.ORVANE_E2E_ARTIFACTS ?? fileURLToPath(new URL('../../build/e2e-artifacts', import.meta.url));

// A button by its accessible name or its text, inside `within` (a selector) when given.
const findButton = `(name, within) => [...(within ? document.querySelector(within) : document).querySelectorAll('button')]
  .find((b) => b.getAttribute('aria-label') === name || b.textContent.trim() === name)`;

describe('the clan pages against the fake web service', () => {
  let running: AgainstFake | undefined;
  let session: Session;

  // Taken once nothing on the page is still sliding or fading in.
  const shot = async (name: string) => {
    await session.waitFor(AT_REST);
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(path.join(artifacts, name), await session.screenshot());
  };
  const press = (name: string, within?: string) =>
    session.execute(
      `const b = (${findButton})(arguments[0], arguments[1]);
       if (!b) throw new Error('no button ' + arguments[0]);
       if (b.disabled) throw new Error('button ' + arguments[0] + ' is disabled');
       b.click();`,
      name,
      within ?? null,
    );
  const hasButton = (name: string, within?: string) =>
    `((${findButton})(${JSON.stringify(name)}, ${JSON.stringify(within ?? null)}) && !(${findButton})(${JSON.stringify(name)}, ${JSON.stringify(within ?? null)}).disabled)`;
  const showsText = (text: string) => `document.body.innerText.includes(${JSON.stringify(text)})`;
  // Types into a React-controlled field; `kept` is what the field then holds.
  const type = async (selector: string, text: string, kept = text) =>
    expect(await session.typeInto(`document.querySelector(${JSON.stringify(selector)})`, text)).toBe(kept);
  const confirmIn = (dialogTitle: string, button: string) =>
    session.execute(
      `const d = [...document.querySelectorAll('[role="dialog"]')].find((d) => d.querySelector('h2')?.textContent === arguments[0]);
       if (!d) throw new Error('no dialog ' + arguments[0]);
       const b = [...d.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[1]);
       if (!b || b.disabled) throw new Error('no enabled ' + arguments[1]);
       b.click();`,
      dialogTitle,
      button,
    );
  const openPage = async (label: string) => {
    await press(label);
    await session.waitFor(`document.querySelector('#root h1')?.textContent === ${JSON.stringify(label)}`);
  };

  beforeAll(async () => {
    running = await startAgainstFake();
    session = running.session;
    await session.waitFor(hasButton('Đăng nhập bằng Steam qua web'));
    await signIn(session);
    await session.evaluate(`document.fonts.ready`);
  });

  afterAll(async () => {
    await running?.stop();
  });

  it("shows the player's clan with its members, management and fund history", async () => {
    await openPage('Clan');
    await session.waitFor(showsText('Răng Nanh') + ` && ${showsText('Lịch sử quỹ')} && !${showsText('Đang tải…')}`, 15_000);
    expect(await session.execute(`return document.body.innerText.includes('Sói Đêm')`)).toBe(true);
    expect(await session.execute(`return document.body.innerText.includes('36 500 coin')`)).toBe(true);
    await shot('clan-leader.png');
  });

  it('promotes a member to vice', async () => {
    await press('Lên phó', '[data-member="76561198000000103"]');
    await session.waitFor(`document.querySelector('[aria-label="Phó clan"]')?.innerText.includes('Cát Vàng')`);
    // Two vices now: nobody else can be promoted.
    await session.waitFor(`!${hasButton('Lên phó', '[data-member="76561198000000105"]')}`);
    await shot('clan-promoted.png');
  });

  it('keeps two quick privacy edits, both saved in order', async () => {
    await openPage('Cài đặt');
    await session.waitFor(hasButton('Ẩn vị trí với bạn bè'));
    // Both clicks in one go: the second edit comes while the first save is on its way.
    await session.execute(
      `(${findButton})('Ẩn vị trí với bạn bè').click();
       (${findButton})('Ẩn khủng long với clan').click();`,
    );
    await shot('privacy-two-edits.png');
    // The leader sees the clan-wide switch.
    expect(await session.execute(`return !!(${findButton})('Ẩn tất cả trong clan')`)).toBe(true);
    // Both edits have reached the service: its record, asked through the host, holds them.
    await until(
      'both privacy edits stored by the service',
      async () => {
        const reply = await session.evaluate<{ body: { settings?: { privacy?: { friends?: { hidePos?: boolean }; clan?: { hideDino?: boolean } } } } }>(
          `window.__ORVANE__.invoke('garage', { method: 'GET', path: '/api/me/settings', body: null })`,
        );
        const privacy = reply.ok ? reply.value.body.settings?.privacy : undefined;
        return [privacy?.friends?.hidePos, privacy?.clan?.hideDino];
      },
      ([friends, clan]) => friends === true && clan === true,
    );
    // Opening the page again loads the record afresh from the service.
    await openPage('Clan');
    await openPage('Cài đặt');
    await session.waitFor(hasButton('Ẩn vị trí với bạn bè'));
    const saved = await session.execute<string[]>(
      `return ['Ẩn vị trí với bạn bè', 'Ẩn khủng long với clan', 'Ẩn vị trí với clan']
         .map((n) => (${findButton})(n).getAttribute('aria-checked'))`,
    );
    expect(saved).toEqual(['true', 'true', 'false']);
  });

  it('hands the clan over and leaves it', async () => {
    await openPage('Clan');
    await session.waitFor(hasButton('Chuyển chủ'));
    await press('Chuyển chủ');
    // The member list opens from the keyboard and takes the first member.
    await session.execute(
      `const t = document.querySelector('[role="combobox"][aria-label="Chọn thành viên"]');
       t.focus();
       t.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));`,
    );
    await session.waitFor(`document.querySelector('[role="option"]')`);
    await session.execute(
      `const o = document.querySelector('[role="option"]');
       o.focus();
       o.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`,
    );
    await session.waitFor(`!document.querySelector('[role="listbox"]')`);
    await confirmIn('Chuyển chủ clan', 'Chuyển chủ');
    await session.waitFor(hasButton('Rời clan'));
    await press('Rời clan');
    await confirmIn('Rời clan', 'Rời clan');
    await session.waitFor(hasButton('Lập clan') + ` || ${showsText('Tìm clan')}`, 15_000);
    await session.waitFor(showsText('Lời mời vào clan') + ` && ${showsText('Đầm Lầy')}`);
    await shot('clan-none.png');
  });

  it("searches with characters the host used to refuse, and asks to join a clan", async () => {
    await type('input[aria-label="Tìm clan"]', "Răng (Nanh)!");
    await session.waitFor(showsText('Không có clan nào'));
    await type('input[aria-label="Tìm clan"]', 'rng');
    await session.waitFor(`${showsText('Răng Nanh')} && ${hasButton('Xin vào')}`);
    await press('Xin vào');
    await session.waitFor(showsText('Đã gửi'));
    await type('input[aria-label="Tìm clan"]', 'x'.repeat(130));
    await session.waitFor(showsText('Từ khoá quá dài'));
    await type('input[aria-label="Tìm clan"]', '');
    await session.waitFor(showsText('Đầm Lầy') + ` && !${showsText('Từ khoá quá dài')}`);
    await shot('clan-search.png');
  });

  it('joins a clan through its invitation and leaves it again', async () => {
    await press('Chấp nhận');
    await session.waitFor(`${showsText('Đầm Lầy')} && ${showsText('Lưỡi Rìu')} && ${hasButton('Rời clan')}`, 15_000);
    await shot('clan-member.png');
    await press('Rời clan');
    await confirmIn('Rời clan', 'Rời clan');
    await session.waitFor(showsText('Chưa có lời mời nào'), 15_000);
  });

  it('founds a clan of its own', async () => {
    await type('input[placeholder="3–24 ký tự"]', '  Rừng Xanh ');
    await type('input[placeholder="2–5 chữ hoặc số"]', 'rx-1', 'RX1');
    await session.waitFor(showsText('Ví còn'));
    await press('Lập clan');
    await session.waitFor(`${showsText('Rừng Xanh')} && ${showsText('[RX1]')} && ${showsText('Chủ clan')}`, 15_000);
    await shot('clan-founded.png');
  });
});
