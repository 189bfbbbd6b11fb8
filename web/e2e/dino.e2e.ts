// The dino page in the real program's engine (WebKitGTK, WebGL on software rendering under
// Xvfb): the player's dinosaur built from the fake service's stand-in files and shown in 3D,
// orbited with the mouse, and a lost WebGL context survived. Screenshots go to build/e2e-artifacts (or ORVANE_E2E_ARTIFACTS) for a look.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { dragAcross, modelShare, openPage, playerMessage, viewerStatus, waitForViewer } from './support/dino';
import { pushLiveWhenConnected, signIn, startAgainstFake, type AgainstFake } from './support/fake-service';
import type { Session } from './support/webdriver';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? path.join(repo, 'build/e2e-artifacts');

describe('the dino page in WebKitGTK', () => {
  let running: AgainstFake | undefined;
  let session: Session;

  const shot = async (name: string) => {
    const png = await session.screenshot();
    writeFileSync(path.join(artifacts, name), png);
    return png;
  };
  // The viewer draws a few frames after a change, later on a loaded machine: screenshots until one
  // shows what `shows` asks of it, and the last one taken if none does in time (for the asserts to
  // say what it lacks).
  const shotShowing = async (name: string, shows: (png: Buffer) => Promise<boolean>, timeoutMs = 30_000) => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const png = await shot(name);
      if ((await shows(png)) || Date.now() > deadline) return png;
    }
  };

  beforeAll(async () => {
    mkdirSync(artifacts, { recursive: true });
    running = await startAgainstFake();
    session = running.session;
    await session.waitFor(`document.readyState === 'complete' && document.querySelector('#root h1')`);
    await signIn(session);
    await session.waitFor(`[...document.querySelectorAll('[role="status"]')].some((s) => s.textContent === 'Trực tiếp')`, 20_000);
    expect(await pushLiveWhenConnected(running.serviceBase, playerMessage('Tyrannosaurus'))).toBeGreaterThan(0);
  });

  afterAll(async () => {
    await running?.stop();
  });

  it('shows the player dinosaur in 3D with its stats and Prime checklist', async () => {
    await openPage(session, 'Khủng long của tôi');
    await session.waitFor(`document.body.textContent.includes('Nhiệm vụ Prime')`);
    await waitForViewer(session, 'ready');
    const png = await shotShowing('dino-page.png', async (p) => (await modelShare(session, p)) > 0.01);
    expect(await modelShare(session, png)).toBeGreaterThan(0.01);
    const texts = await session.execute<string>(`return document.querySelector('main')?.textContent ?? document.body.textContent`);
    for (const text of ['Tyrannosaurus', 'Đực', '62% trưởng thành', 'Reinforced Tendons', 'Hematophagy Boost', '3/5', 'A, B, C, D']) {
      expect(texts).toContain(text);
    }
  });

  it('orbits the model with the mouse', async () => {
    const before = await shot('dino-orbit-before.png');
    await dragAcross(session, 220);
    const after = await shotShowing(
      'dino-orbit-after.png',
      async (p) => !p.equals(before) && (await modelShare(session, p)) > 0.002,
    );
    expect(after.equals(before)).toBe(false);
    // Still drawn from the new side, which may be nose-on: a model seen end-on covers under 1 % of
    // the viewer, an empty viewer none of it.
    expect(await modelShare(session, after)).toBeGreaterThan(0.002);
  });

  it('reports what this WebKitGTK offers: idle callbacks and WebP encoding', async () => {
    const offers = await session.execute<{ idle: boolean; webp: boolean; webgl2: boolean }>(`
      const c = document.createElement('canvas');
      c.width = c.height = 4;
      c.getContext('2d').fillRect(0, 0, 4, 4);
      return {
        idle: typeof requestIdleCallback === 'function',
        webp: c.toDataURL('image/webp').startsWith('data:image/webp'),
        webgl2: !!document.createElement('canvas').getContext('webgl2'),
      };`);
    // Neither is relied on: the task queue falls back to a 30 ms timer, and a thumbnail asked for
    // as WebP comes out as PNG.
    console.log(`WebKitGTK: ${JSON.stringify(offers)}`);
    expect(offers.webgl2).toBe(true);
  });

  it('survives a lost WebGL context and builds again when the page is opened again', async () => {
    await session.execute(`
      const canvas = document.querySelector('[data-slot="dino-canvas"] canvas');
      const gl = canvas.getContext('webgl2') || canvas.getContext('webgl');
      gl.getExtension('WEBGL_lose_context').loseContext();`);
    await waitForViewer(session, 'error');
    expect(await session.execute(`return document.body.textContent.includes('Không tải được model 3D')`)).toBe(true);
    await shot('dino-context-lost.png');
    await openPage(session, 'Trang chủ');
    await session.waitFor(`!document.querySelector('[data-slot="dino-viewer"]')`);
    await openPage(session, 'Khủng long của tôi');
    await waitForViewer(session, 'ready');
    expect(await viewerStatus(session)).toBe('ready');
  });
});
