// Quitting on a signal (a desktop log-out sends SIGTERM or SIGHUP, a terminal SIGINT): the
// program leaves through its main loop like the tray's quit, exits 0 and its log is complete.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { binary } from './support/webdriver';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function readLog(dataDir: string): string {
  const file = path.join(dataDir, 'Orvane', 'logs', 'orvane.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
}

describe('quitting on a signal', () => {
  it.each(['SIGTERM', 'SIGINT', 'SIGHUP'] as const)('%s: exit 0 with the start-up and last lines logged', async (signal) => {
    const dataDir = mkdtempSync(path.join(os.tmpdir(), 'orvane-signal-'));
    try {
      const { ORVANE_PROFILE: _profile, ...env } = process.env;
      const child = spawn(binary, ['--minimized'], {
        env: {
          ...env,
          LOCALAPPDATA: dataDir,
          XDG_CONFIG_HOME: path.join(dataDir, 'config'),
          ORVANE_API: 'http://127.0.0.1:9',
        },
        stdio: 'ignore',
      });
      const exited = new Promise<number | null>((resolve) => child.on('exit', (code) => resolve(code)));

      // The start-up line reaches the file while the program runs, without a flush at exit.
      const deadline = Date.now() + 30_000;
      while (!/\] Orvane \S+ api=/.test(readLog(dataDir))) {
        if (Date.now() > deadline) throw new Error(`no start-up line in the log:\n${readLog(dataDir)}`);
        await sleep(100);
      }
      child.kill(signal);
      expect(await exited).toBe(0);

      const lines = readLog(dataDir).trimEnd().split('\n');
      expect(lines.some((l) => /\] Orvane \S+ api=http:\/\/127\.0\.0\.1:9$/.test(l))).toBe(true);
      expect(lines.some((l) => l.endsWith(`${signal} received, quitting`))).toBe(true);
      expect(lines[lines.length - 1]).toMatch(/\] stopped, exit code 0$/);
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
