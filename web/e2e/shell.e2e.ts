// The real program under a real X display, driven through WebKitWebDriver.
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Driver, type Session } from './support/webdriver';

describe('the launcher window', () => {
  let driver: Driver;
  let session: Session;

  beforeAll(async () => {
    driver = await Driver.start();
    session = await driver.newSession();
    await session.waitFor(`document.readyState === 'complete'`);
  });

  afterAll(async () => {
    await session?.close().catch(() => {});
    await driver?.stop();
  });

  it('loads the embedded page', async () => {
    expect(await session.title()).toBe('Orvane');
    expect(await session.url()).toBe('orvane://localhost/index.html');
    expect(await session.execute('return document.documentElement.lang')).toBe('vi');
    expect(await session.execute('return window.__ORVANE__.label')).toBe('main');
    // The launcher opens at its configured size, without a system title bar.
    expect(await session.execute('return [window.innerWidth, window.innerHeight]')).toEqual([1100, 720]);
  });

  it('runs the module script, and loads a font and an image from the scheme', async () => {
    await session.waitFor(`document.getElementById('root').childElementCount > 0`);
    const fonts = await session.evaluate<string[]>(
      `document.fonts.ready.then(() => [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family))`,
    );
    expect(fonts).toMatchObject({ ok: true });
    expect((fonts as { value: string[] }).value.join(',')).toMatch(/Be Vietnam Pro/);
    const image = await session.evaluate<number>(
      `new Promise((resolve, reject) => {
         const img = new Image();
         img.onload = () => resolve(img.naturalWidth);
         img.onerror = () => reject(new Error('image failed'));
         img.src = '/brand/logo-round.png';
       })`,
    );
    expect(image).toEqual({ ok: true, value: 256 });
  });

  it('answers an unknown path with the page, as HTML', async () => {
    const reply = await session.evaluate<{ status: number; type: string; body: string; page: string }>(
      `Promise.all([fetch('/assets/no-such-file-123.js'), fetch('/index.html')]).then(async ([r, page]) => ({
         status: r.status, type: r.headers.get('content-type'), body: await r.text(), page: await page.text() }))`,
    );
    expect(reply).toMatchObject({ ok: true, value: { status: 200 } });
    const { value } = reply as { value: { type: string; body: string; page: string } };
    expect(value.type).toMatch(/^text\/html/);
    expect(value.body).toContain('<div id="root">');
    expect(value.body).toBe(value.page);
  });

  it('applies the content security policy to the page', async () => {
    // 'unsafe-eval' is not granted, and images from hosts outside the list are blocked.
    expect(await session.execute(`try { eval('1'); return 'ran'; } catch (e) { return e.name; }`)).toBe('EvalError');
    const blocked = await session.evaluate<string>(
      `new Promise((resolve) => {
         document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true });
         const img = new Image();
         img.src = 'https://example.invalid/a.png';
       })`,
    );
    expect(blocked).toEqual({ ok: true, value: 'img-src' });
  });

  it('grants the page only the shell operations it uses', async () => {
    expect(await session.evaluate(`window.__ORVANE__.invoke('shell:is_visible')`)).toEqual({ ok: true, value: true });
    expect(await session.evaluate(`window.__ORVANE__.invoke('shell:label')`)).toEqual({ ok: true, value: 'main' });
    expect(await session.evaluate(`window.__ORVANE__.invoke('shell:set_size', { width: 10 })`)).toEqual({
      ok: false,
      error: 'shell operation set_size is not allowed',
    });
  });
});

describe('page storage', () => {
  it('survives a restart of the program', async () => {
    const dataDir = mkdtempSync(path.join(os.tmpdir(), 'orvane-e2e-'));
    const token = `v-${Date.now()}`;
    try {
      const first = await Driver.start({ dataDir });
      try {
        const s1 = await first.newSession();
        await s1.waitFor(`document.readyState === 'complete'`);
        await s1.execute(`localStorage.setItem('orvane.e2e', arguments[0]);`, token);
        await s1.close().catch(() => {});
      } finally {
        await first.stop();
      }
      const again = await Driver.start({ dataDir });
      try {
        const s2 = await again.newSession();
        await s2.waitFor(`document.readyState === 'complete'`);
        expect(await s2.execute(`return localStorage.getItem('orvane.e2e')`)).toBe(token);
        await s2.close().catch(() => {});
      } finally {
        await again.stop();
      }
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
