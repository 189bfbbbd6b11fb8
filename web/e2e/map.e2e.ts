// The maps in the real program: signed in against the fake web service with its demo world, the
// map probe (src/test/pages/mapProbe.tsx) shows the map canvas in each shape and the big map in
// the launcher's webview, fed by the live feed. Screenshots go to build/e2e-artifacts (or
// ORVANE_E2E_ARTIFACTS) for a look.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signIn, startAgainstFake, type AgainstFake } from './support/fake-service';
import { buildMapProbe, Pointer } from './support/map-probe';
import { decodePng } from './support/png';
import { until } from './support/until';
import type { Session } from './support/webdriver';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? path.join(repo, 'build/e2e-artifacts');

type Point = { x: number; y: number };

describe('the maps in the real program', () => {
  let running: AgainstFake | undefined;
  let session: Session;
  let pointer: Pointer;
  let probe = '';

  const shot = async (name: string) => {
    const png = await session.screenshot();
    writeFileSync(path.join(artifacts, `map-${name}.png`), png);
    return decodePng(png);
  };
  const fetched = () => session.execute<string[]>('return window.__mapProbe.fetched.filter((p) => p.startsWith("/map/"))');
  const stored = () => session.execute<Point[] | null>('return JSON.parse(localStorage.getItem("orvane.overlay.waypoints"))');
  const mapBox = () =>
    session.execute<{ left: number; top: number; size: number }>(
      `const r = document.querySelector('#map-probe [data-slot="map-canvas"]').getBoundingClientRect();
       return { left: r.left, top: r.top, size: r.width };`,
    );
  // Frames the page has drawn from now on: a map draws what came in at its next frame (the second
  // covers a draw asked for just after this is).
  const frames = (n: number) =>
    session.evaluate(`new Promise((done) => { let left = ${n}; const next = () => (--left > 0 ? requestAnimationFrame(next) : done(true)); requestAnimationFrame(next); })`);
  // The first map's picture at the points the test compares, from its canvas.
  const picture = () =>
    session.execute<string[]>(`
      const c = document.querySelector('#map-probe [data-slot="map-canvas"] canvas');
      const k = c.width / c.getBoundingClientRect().width;
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const at = [];
      for (let dx = -90; dx <= 90; dx += 15) {
        for (let dy = -90; dy <= 90; dy += 15) {
          const i = (Math.round(c.height / 2 + dy * k) * c.width + Math.round(c.width / 2 + dx * k)) * 4;
          at.push(d.slice(i, i + 4).join());
        }
      }
      return at;`);
  // The first map drawn over its textures: a bare map is one background colour with a few zone
  // colours over it; the terrain gives a new colour at almost every point.
  const overTextures = () => until('the map drawn over its textures', async () => new Set(await picture()).size, (colours) => colours >= 32);
  // Counts the map textures the page decodes, by width.
  const countTiles = () =>
    session.execute(`
      if (!window.__tiles) {
        const decode = window.createImageBitmap.bind(window);
        window.__tiles = [];
        window.createImageBitmap = (...args) => decode(...args).then((bitmap) => (window.__tiles.push(bitmap.width), bitmap));
      }
      return true`);
  // Shows the probe's map in one shape, once its canvas is laid out.
  const mount = async (mode: 'minimaps' | 'bigmap') => {
    await session.execute(`window.__mapProbe.mount('${mode}'); return true`);
    await session.waitFor(`(document.querySelector('#map-probe [data-slot="map-canvas"]')?.getBoundingClientRect().width ?? 0) > 0`);
  };
  const startProbe = async () => {
    await session.execute(`${probe}; return true`);
    await session.waitFor('window.__mapProbe !== undefined');
  };

  beforeAll(async () => {
    mkdirSync(artifacts, { recursive: true });
    probe = await buildMapProbe();
    running = await startAgainstFake({ serviceArgs: ['--world'] });
    session = running.session;
    pointer = new Pointer(running.driver, session);
    // The size the figures are given for; a program that keeps its own size is measured as it is.
    await running.driver.request('POST', `/session/${session.id}/window/rect`, { width: 1600, height: 900 }).catch(() => {});
    await signIn(session);
    await session.waitFor(`window.__ORVANE__ !== undefined`);
    await startProbe();
  }, 120_000);

  afterAll(async () => {
    // After the restart the session is a new one, which the helper's stop does not know.
    if (running && session !== running.session) await session.close().catch(() => {});
    await running?.stop();
  });

  it('draws each shape over the stand-in textures around a moving player, from the small levels only', async () => {
    await mount('minimaps');
    await session.waitFor(`window.__mapProbe.fetched.includes('/map/water-2048.webp')`, 60_000);
    await session.evaluate('document.fonts.ready');
    // The small levels are in once the last is asked for: a frame after, they are drawn.
    await frames(2);
    await overTextures();
    const box = await mapBox();
    const first = await shot('minimaps-1');
    // Until the player has moved the picture as far as the test asks of the shots.
    const then = await picture();
    await until('the player moved', async () => (await picture()).filter((p, i) => p !== then[i]).length, (changed) => changed > 5);
    const second = await shot('minimaps-2');
    // The square map follows the player: the picture under it moves.
    let changed = 0;
    for (let dx = -90; dx <= 90; dx += 15) {
      for (let dy = -90; dy <= 90; dy += 15) {
        const x = box.left + box.size / 2 + dx;
        const y = box.top + box.size / 2 + dy;
        if (first.rgb(x, y).join() !== second.rgb(x, y).join()) changed++;
      }
    }
    expect(changed).toBeGreaterThan(5);
    // Texture, not the bare background, away from the marker.
    expect(first.rgb(box.left + 40, box.top + 60)).not.toEqual([0x10, 0x1d, 0x18]);
    const files = await fetched();
    expect(files).toEqual(expect.arrayContaining(['/map/zones-brul.json', '/map/gateway-1024.webp', '/map/water-1024.webp']));
    expect(files.some((f) => f.includes('4096'))).toBe(false);
  }, 150_000);

  it('asks for the 4096 level only once the big map is drawn wider than 2048 device pixels', async () => {
    await countTiles();
    await mount('bigmap');
    const box = await mapBox();
    expect((await fetched()).some((f) => f.includes('4096'))).toBe(false);
    await shot('bigmap-zoom-1');
    const centre = { x: box.left + box.size / 2, y: box.top + box.size / 2 };
    const ratio = await session.execute<number>('return Math.min(2, window.devicePixelRatio || 1)');
    const zoomText = () => session.execute<string>(`return document.querySelector('[data-slot="big-map-zoom"]').textContent`);
    // Wheel steps up (x1.25 each) until the whole map would be wider than 2048 device pixels.
    let zoom = 1;
    while (box.size * zoom * ratio <= 2048) {
      expect((await fetched()).some((f) => f.includes('4096')), `zoom ${zoom}`).toBe(false);
      // The driver's wheel input reaches the page once per gesture; a step is a wheel event
      // at the pointer, dispatched in the page.
      await session.execute(
        `document.querySelector('#map-probe [data-slot="map-canvas"]').parentElement.dispatchEvent(
           new WheelEvent('wheel', { deltaY: -100, clientX: ${centre.x}, clientY: ${centre.y}, bubbles: true }));
         return true`,
      );
      zoom *= 1.25;
      await session.waitFor(`document.querySelector('[data-slot="big-map-zoom"]').textContent === '×${zoom.toFixed(1).replace('.', ',')}'`);
      // Drawn at the new zoom, where the level is chosen (and a larger one asked for).
      await frames(2);
    }
    expect(await zoomText()).toBe(`×${zoom.toFixed(1).replace('.', ',')}`);
    await session.waitFor(`window.__mapProbe.fetched.includes('/map/water-4096.webp')`, 60_000);
    await session.waitFor(`window.__tiles.filter((width) => width === 4096).length === 2`, 60_000);
    await frames(2);
    await shot('bigmap-zoom-3');
  }, 150_000);

  it('adds, moves and removes waypoints with real pointer events, and keeps the route over a restart', async () => {
    await mount('bigmap');
    const box = await mapBox();
    const at = (fx: number, fy: number) => ({ x: box.left + box.size * fx, y: box.top + box.size * fy });
    const centre = at(0.5, 0.5);
    // A drag pans (and stops following the player) without touching the route.
    // The driver answers once the page has taken the release, where a click stores its point.
    await pointer.drag(centre.x, centre.y, 60, 40);
    expect(await stored()).toBeNull();

    const p1 = at(0.3, 0.35);
    const p2 = at(0.62, 0.4);
    const p3 = at(0.55, 0.7);
    const length = (n: number) => (r: Point[] | null) => r?.length === n;
    await pointer.click(p1.x, p1.y);
    const added = (await until('the first point', stored, length(1)))!;
    await pointer.click(p2.x, p2.y);
    // A plain click moves the one point there.
    const moved = (await until('the point moved', stored, (r) => r?.length === 1 && r[0].x !== added[0].x))!;
    expect(moved[0].x).toBeGreaterThan(added[0].x);
    await pointer.click(p3.x, p3.y, { shift: true });
    await until('a second point', stored, length(2));
    await shot('bigmap-route');
    // A click on a point removes it; so does a right click (last: after it the driver's mouse
    // lets no further click through).
    await pointer.click(p3.x + 4, p3.y - 3);
    expect(await until('the second point removed', stored, length(1))).toEqual(moved);
    await pointer.click(p3.x, p3.y, { shift: true });
    await until('the second point again', stored, length(2));
    await pointer.click(p1.x, p1.y, { shift: true });
    await until('a third point', stored, length(3));
    await pointer.click(p1.x, p1.y, { button: 2 });
    const route = (await until('the third point removed', stored, length(2)))!;
    expect(route[0]).toEqual(moved[0]);

    // Restart: the same data folder, the session kept in the credential store.
    await session.close();
    session = await running!.driver.newSession();
    pointer = new Pointer(running!.driver, session);
    await session.waitFor(`window.__ORVANE__ !== undefined`);
    await startProbe();
    expect(await stored()).toEqual(route);
    await mount('bigmap');
    await overTextures();
    await shot('bigmap-after-restart');
  }, 150_000);
});
