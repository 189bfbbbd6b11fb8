// The data folder on a small file system that fills up: a save that makes settings.json larger
// fails with the system's reason, the file on disk stays byte for byte, and the next start reads
// every setting saved before. The file system is a tmpfs mounted for the test (the tests run as
// root); where mounting is not permitted the test says so and is skipped.
import { execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, writeSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Driver, type Session } from './support/webdriver';

type Settings = {
  crashReports: boolean;
  autostart: boolean;
  hotkeys: Record<string, string>;
  overlay: { minimap: { size: number } };
  voice: { inputDevice: string | null };
};

// A tmpfs over a fresh folder; the reason when none may be mounted.
function mountSmallDisk(): { dir: string; refused?: string } {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'orvane-full-disk-'));
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=32m,mode=0700', 'tmpfs', dir], { stdio: 'pipe' });
    return { dir };
  } catch (e) {
    return { dir, refused: String((e as { stderr?: Buffer }).stderr ?? e).trim() };
  }
}

// Takes every free byte of the file system with a file of its own.
function fill(dir: string): void {
  const fd = openSync(path.join(dir, 'filler'), 'w');
  try {
    const block = Buffer.alloc(64 * 1024, 0x66);
    for (let size = block.length; size >= 1; size = Math.floor(size / 2)) {
      for (;;) {
        try {
          if (writeSync(fd, block, 0, size) < size) break;
        } catch {
          break;
        }
      }
    }
  } finally {
    closeSync(fd);
  }
}

const disk = mountSmallDisk();

describe.skipIf(disk.refused !== undefined)('the data folder on a full disk', () => {
  let driver: Driver | undefined;
  let session: Session;

  const start = async () => {
    driver = await Driver.start({ dataDir: disk.dir, env: { ORVANE_API: 'http://127.0.0.1:9' } });
    session = await driver.newSession(['--minimized']);
  };
  const stopProgram = async () => {
    await session?.close().catch(() => {});
    await driver?.stop();
    driver = undefined;
  };
  const invoke = async <T>(cmd: string, args?: unknown) => {
    const reply = await session.evaluate<T>(`window.__ORVANE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})})`);
    return reply;
  };

  beforeAll(async () => {
    await start();
  });

  afterAll(async () => {
    await stopProgram();
    execFileSync('umount', ['-l', disk.dir]);
    rmSync(disk.dir, { recursive: true, force: true });
  });

  it('a save that grows the file fails, and the next start has every earlier setting', async () => {
    const got = await invoke<Settings>('get_settings');
    if (!got.ok) throw new Error(`get_settings failed: ${JSON.stringify(got.error)}`);
    const earlier: Settings = {
      ...got.value,
      crashReports: false,
      hotkeys: { ...got.value.hotkeys, menu: 'F10' },
      overlay: { ...got.value.overlay, minimap: { ...got.value.overlay.minimap, size: 300 } },
    };
    const saved = await invoke<Settings>('save_settings', { settings: earlier });
    expect(saved).toMatchObject({ ok: true, value: earlier });
    const file = path.join(disk.dir, 'Orvane', 'settings.json');
    const onDisk = readFileSync(file);

    fill(disk.dir);
    const larger = { ...earlier, voice: { ...earlier.voice, inputDevice: 'Micro '.repeat(4000) } };
    const refused = await invoke<Settings>('save_settings', { settings: larger });
    expect(refused).toEqual({ ok: false, error: 'Không lưu được cài đặt: No space left on device' });
    expect(readFileSync(file).equals(onDisk)).toBe(true);

    // The next start, on the same full disk.
    await stopProgram();
    expect(readFileSync(file).equals(onDisk)).toBe(true);
    await start();
    const again = await invoke<Settings>('get_settings');
    expect(again).toMatchObject({ ok: true, value: earlier });
  });
});

if (disk.refused !== undefined) {
  console.log(`full-disk case skipped: ${disk.refused}`);
  rmSync(disk.dir, { recursive: true, force: true });
}
