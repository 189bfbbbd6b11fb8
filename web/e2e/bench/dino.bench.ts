// The dino files and the 3D viewer in the real program (WebKitGTK, software WebGL under Xvfb).
// Prints, and asserts nothing about speed:
// - a 5 MB model from the host's dino cache to the page: base64 inside the command's JSON reply
//   and decoded, against the raw bytes through the page's own origin (median of BENCH_RUNS);
// - the viewer's time to first frame for the largest stand-in model, from opening the page to
//   the first frame drawn after the build;
// - the web content process's memory before and after opening and closing the viewer ten times.
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync, mkdirSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { openPage, playerMessage, waitForViewer } from '../support/dino';
import { programPid, pushLiveWhenConnected, signIn, startAgainstFake, type AgainstFake } from '../support/fake-service';
import { webProcesses } from '../support/processes';

const runs = Number(process.env.BENCH_RUNS ?? 5);
const repo = fileURLToPath(new URL('../../..', import.meta.url));
const standIns = path.join(repo, 'tools/dino/stand-ins');
const BIG = '/api/assets/dino/big/Big.glb';
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let running: AgainstFake | undefined;
let assets = '';

// The largest stand-in model by size.
function largestModel(): string {
  const models = readdirSync(standIns, { recursive: true, encoding: 'utf8' }).filter((f) => f.endsWith('.glb'));
  const largest = models.sort((a, b) => statSync(path.join(standIns, b)).size - statSync(path.join(standIns, a)).size)[0];
  return path.basename(largest, '.glb');
}

function rssKb(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'))!;
  return Number(line.split(/\s+/)[1]);
}

beforeAll(async () => {
  assets = mkdtempSync(path.join(os.tmpdir(), 'orvane-dino-bench-'));
  cpSync(standIns, assets, { recursive: true });
  mkdirSync(path.join(assets, 'big'));
  // 5 MB of bytes that do not compress, as a model's do not much.
  const big = Buffer.alloc(5 * 1024 * 1024);
  for (let i = 0, x = 1; i < big.length; i++) big[i] = (x = (x * 1103515245 + 12345) >>> 0) >>> 24;
  writeFileSync(path.join(assets, 'big', 'Big.glb'), big);
  running = await startAgainstFake({ serviceArgs: ['--dino-assets', assets] });
  const { session } = running;
  await session.waitFor(`document.readyState === 'complete' && document.querySelector('#root h1')`);
  await signIn(session);
  await session.waitFor(`[...document.querySelectorAll('[role="status"]')].some((s) => s.textContent === 'Trực tiếp')`, 20_000);
});

afterAll(async () => {
  await running?.stop();
  if (assets) rmSync(assets, { recursive: true, force: true });
});

it('moves a 5 MB model to the page', async () => {
  const { session } = running!;
  const time = (how: 'json' | 'raw') =>
    session.evaluate<{ ms: number; size: number }>(`(async () => {
      const t0 = performance.now();
      let bytes;
      if (${JSON.stringify(how)} === 'json') {
        const text = await window.__ORVANE__.invoke('dino_asset', { path: ${JSON.stringify(BIG)} });
        const binary = atob(text);
        bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
      } else {
        bytes = new Uint8Array(await (await fetch('/dino-asset' + ${JSON.stringify(BIG)})).arrayBuffer());
      }
      return { ms: performance.now() - t0, size: bytes.length };
    })()`);
  // The first request downloads the file into the host's cache; the runs then read the copy.
  const warm = await time('raw');
  expect(warm.ok).toBe(true);
  const figures: Record<string, number[]> = { json: [], raw: [] };
  for (let i = 0; i < runs; i++) {
    for (const how of ['json', 'raw'] as const) {
      const r = await time(how);
      if (!r.ok) throw new Error(String(r.error));
      expect(r.value.size).toBe(5 * 1024 * 1024);
      figures[how].push(r.value.ms);
    }
  }
  console.log(
    `5 MB model to the page: base64 in JSON ${median(figures.json).toFixed(1)} ms, raw through the page's origin ` +
      `${median(figures.raw).toFixed(1)} ms (median of ${runs}; json ${figures.json.map((m) => m.toFixed(0)).join(', ')}; ` +
      `raw ${figures.raw.map((m) => m.toFixed(0)).join(', ')})`,
  );
});

it('opens the viewer: time to first frame, and memory over ten openings', async () => {
  const { session, serviceBase, driver } = running!;
  const species = largestModel();
  expect(await pushLiveWhenConnected(serviceBase, playerMessage(species))).toBeGreaterThan(0);
  await session.waitFor(`document.body.textContent.includes('Trang chủ')`);
  const first = await session.evaluate<number>(`new Promise((resolve, reject) => {
    const t0 = performance.now();
    const watch = setInterval(() => {
      if (document.querySelector('[data-slot="dino-viewer"]')?.dataset.status !== 'ready') return;
      clearInterval(watch);
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
    }, 5);
    setTimeout(() => reject(new Error('no frame after 25 s')), 25000);
    [...document.querySelectorAll('button, a')].find((b) => b.textContent.trim() === 'Khủng long của tôi').click();
  })`);
  if (!first.ok) throw new Error(String(first.error));
  console.log(`viewer, first frame of ${species} (the largest stand-in): ${first.value.toFixed(0)} ms from opening the page`);

  const web = webProcesses(programPid(driver.dataDir));
  const rss = () => web.reduce((sum, pid) => sum + rssKb(pid), 0);
  await openPage(session, 'Trang chủ');
  await session.waitFor(`!document.querySelector('[data-slot="dino-viewer"]')`);
  const samples = [rss()];
  for (let i = 0; i < 10; i++) {
    await openPage(session, 'Khủng long của tôi');
    await waitForViewer(session, 'ready');
    await openPage(session, 'Trang chủ');
    await session.waitFor(`!document.querySelector('[data-slot="dino-viewer"]')`);
    samples.push(rss());
  }
  console.log(`web content memory (RSS, MB) before and after each of ten openings: ${samples.map((kb) => (kb / 1024).toFixed(0)).join(', ')}`);
});
