// The profile card's species picture in the real program, with the demo world's card: made off
// screen (the 3D view never opened), shown in place of the name's initial on the card itself,
// and there at once after a restart, from the thumbnails the page keeps.
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { openPage } from './support/dino';
import { signIn, startAgainstFake, type AgainstFake } from './support/fake-service';

// The picture on the card face, as the card is kept (not the 40 px choice beside it).
const avatar = `document.querySelector('[data-profile-card] [data-card-avatar]')`;
const picture = `!!${avatar}?.querySelector('img[alt="Tenontosaurus"]')?.complete`;

describe('the profile card picture', () => {
  const dataDir = mkdtempSync(path.join(os.tmpdir(), 'orvane-card-picture-'));
  let running: AgainstFake | undefined;

  const start = async () => {
    running = await startAgainstFake({ dataDir, serviceArgs: ['--demo', '--world'] });
    await running.session.waitFor(`document.readyState === 'complete' && document.querySelector('#root h1')`, 60_000);
    await signIn(running.session);
    await running.session.waitFor(`[...document.querySelectorAll('[role="status"]')].some((s) => s.textContent === 'Trực tiếp')`, 30_000);
  };

  afterAll(async () => {
    await running?.stop();
    rmSync(dataDir, { recursive: true, force: true });
  });

  it('shows the species of the dino played once it is made, without the 3D view', async () => {
    await start();
    const session = running!.session;
    await openPage(session, 'Thẻ hồ sơ');
    await session.waitFor(`${avatar} !== null`, 20_000);
    await session.waitFor(picture, 90_000);
    expect(await session.execute<string[]>(`return Object.keys(localStorage).filter((k) => k.startsWith('dino-shot:v1:Tenontosaurus|'))`)).toHaveLength(1);
  }, 240_000);

  it('still shows it after a restart, at once', async () => {
    await running?.stop();
    running = undefined;
    await start();
    const session = running!.session;
    await openPage(session, 'Thẻ hồ sơ');
    await session.waitFor(picture, 20_000);
  }, 240_000);
});
