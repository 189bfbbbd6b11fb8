// The map probe (src/test/pages/mapProbe.tsx) built as one script to run in a window of the real
// program through the driver, and the pointer gestures that drive it as a user would.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { build } from 'vite';
import type { Driver, Session } from './webdriver';

const webRoot = fileURLToPath(new URL('../..', import.meta.url));

export async function buildMapProbe(): Promise<string> {
  const outDir = mkdtempSync(path.join(os.tmpdir(), 'orvane-map-probe-'));
  // Under the test runner NODE_ENV says "test", which would build React's development JSX.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build({
      configFile: false,
      mode: 'production',
      root: webRoot,
      logLevel: 'silent',
      plugins: [react()],
      define: { 'process.env.NODE_ENV': '"production"' },
      build: {
        outDir,
        emptyOutDir: true,
        lib: { entry: path.join(webRoot, 'src/test/pages/mapProbe.tsx'), formats: ['iife'], name: 'MapProbe', fileName: () => 'probe.js' },
      },
    });
    return readFileSync(path.join(outDir, 'probe.js'), 'utf8');
  } finally {
    process.env.NODE_ENV = nodeEnv;
    rmSync(outDir, { recursive: true, force: true });
  }
}

type Action = Record<string, unknown>;

// Real input through the driver: pointer moves, presses and wheel turns at viewport pixels, with
// keys held around them.
export class Pointer {
  constructor(
    private readonly driver: Driver,
    private readonly session: Session,
  ) {}

  private perform(pointer: Action[], keys: Action[] = [], wheel: Action[] = []): Promise<void> {
    const sources: Action[] = [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: pointer }];
    if (keys.length) sources.push({ type: 'key', id: 'keyboard', actions: keys });
    if (wheel.length) sources.push({ type: 'wheel', id: 'wheel', actions: wheel });
    return this.driver.request('POST', `/session/${this.session.id}/actions`, { actions: sources });
  }

  private static at(x: number, y: number): Action {
    return { type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y) };
  }

  async click(x: number, y: number, options: { shift?: boolean; button?: number } = {}): Promise<void> {
    const button = options.button ?? 0;
    const pointer = [Pointer.at(x, y), { type: 'pointerDown', button }, { type: 'pointerUp', button }];
    if (!options.shift) return this.perform(pointer);
    const pause = { type: 'pause', duration: 0 };
    const keys = [{ type: 'keyDown', value: '\uE008' }, pause, pause, pause, { type: 'keyUp', value: '\uE008' }];
    return this.perform([pause, ...pointer, pause], keys);
  }

  drag(x: number, y: number, dx: number, dy: number): Promise<void> {
    return this.perform([
      Pointer.at(x, y),
      { type: 'pointerDown', button: 0 },
      { type: 'pointerMove', duration: 100, origin: 'viewport', x: Math.round(x + dx), y: Math.round(y + dy) },
      { type: 'pointerUp', button: 0 },
    ]);
  }

  wheel(x: number, y: number, deltaY: number): Promise<void> {
    return this.perform([], [], [{ type: 'scroll', x: Math.round(x), y: Math.round(y), deltaX: 0, deltaY, duration: 0, origin: 'viewport' }]);
  }
}
