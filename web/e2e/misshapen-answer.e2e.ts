// The real program against a service whose clan answer has the wrong shape ({"clan":"x"}): the
// clan page shows its own error and the launcher stays usable (sidebar, other pages, a reload).
// A screenshot goes to build/e2e-artifacts (or ORVANE_E2E_ARTIFACTS) for a look.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signIn, startAgainstFake, type AgainstFake } from './support/fake-service';
import { AT_REST } from './support/layout';
import type { Session } from './support/webdriver';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? path.join(repo, 'build/e2e-artifacts');

const buttonNamed = (name: string) =>
  `[...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === ${JSON.stringify(name)} || b.textContent === ${JSON.stringify(name)})`;
const shows = (text: string) => `document.body.innerText.includes(${JSON.stringify(text)})`;
const CLAN_ERROR = 'Không đọc được thông tin clan.';

describe('a misshapen clan answer', () => {
  let running: AgainstFake | undefined;
  let session: Session;

  const open = async (label: string, ready: string) => {
    await session.waitFor(`${buttonNamed(label)} && !${buttonNamed(label)}.disabled`);
    await session.execute(`${buttonNamed(label)}.click()`);
    await session.waitFor(`document.querySelector('h1')?.textContent === ${JSON.stringify(label)}`);
    await session.waitFor(ready, 15_000);
  };

  beforeAll(async () => {
    running = await startAgainstFake({ serviceArgs: ['--demo', '--misshapen', 'clan'] });
    session = running.session;
    await session.waitFor(buttonNamed('Đăng nhập bằng Steam qua web'));
    await signIn(session);
  });

  afterAll(async () => {
    await running?.stop();
  });

  it('shows the clan page\'s own error, and the other pages work on', async () => {
    await open('Clan', shows(CLAN_ERROR));
    expect(await session.execute(`return ${shows('Launcher gặp lỗi')} || ${shows('Trang này gặp lỗi')}`)).toBe(false);
    // The sidebar still leads to the other pages, which fill from the same service.
    await open('Nhiệm vụ', `${shows('Hằng ngày')} && !document.querySelector('.skeleton')`);
    await open('Trang chủ', shows('Người chơi online'));
    mkdirSync(artifacts, { recursive: true });
    await open('Clan', shows(CLAN_ERROR));
    await session.evaluate(`document.fonts.ready`);
    await session.waitFor(AT_REST);
    writeFileSync(path.join(artifacts, 'misshapen-clan.png'), await session.screenshot());
  });

  it('stays usable after a reload of the window', async () => {
    await session.execute(`location.reload()`);
    await session.waitFor(`document.readyState === 'complete' && !!document.querySelector('h1')`, 30_000);
    await session.waitFor(`document.querySelector('h1')?.textContent === 'Clan' && ${shows(CLAN_ERROR)}`, 30_000);
    expect(await session.execute(`return ${shows('Launcher gặp lỗi')}`)).toBe(false);
    await open('Thẻ hồ sơ', shows('Lưu thẻ'));
  });
});
