// A start that cannot go on says why in a window: a data folder that belongs to another user is
// refused (nothing in it read or written), the player sees a message window, and once it is
// closed the program ends with exit code 1.
import { execFileSync, spawn } from 'node:child_process';
import { chownSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { binary } from './support/webdriver';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// The ids of the windows titled exactly `title` on the display, once one shows.
async function waitForWindow(title: string, timeoutMs = 30_000): Promise<string> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { encoding: 'utf8' }).trim();
      if (ids) return ids.split('\n')[0];
    } catch {
      // none yet: xdotool ends with status 1
    }
    if (Date.now() > deadline) throw new Error(`no window titled ${title}`);
    await sleep(100);
  }
}

describe('a start that cannot go on', () => {
  // Only root can give a folder away; CI runs the tests as root.
  it.skipIf(process.getuid?.() !== 0)('a data folder of another user: refused in a window, exit 1, nothing touched', async () => {
    const base = mkdtempSync(path.join(os.tmpdir(), 'orvane-theirs-'));
    const theirs = path.join(base, 'Orvane');
    try {
      mkdirSync(theirs, { mode: 0o777 });
      writeFileSync(path.join(theirs, 'credentials.json'), '{"entries":[{"service":"Orvane","user":"token","secret":"theirs"}]}');
      chownSync(path.join(theirs, 'credentials.json'), 65534, 65534);
      chownSync(theirs, 65534, 65534);
      const { ORVANE_PROFILE: _profile, ...env } = process.env;
      const child = spawn(binary, [], {
        env: { ...env, LOCALAPPDATA: base, XDG_CONFIG_HOME: path.join(base, 'config'), ORVANE_API: 'http://127.0.0.1:9' },
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      let output = '';
      child.stdout.on('data', (chunk) => (output += chunk));
      child.stderr.on('data', (chunk) => (output += chunk));
      const exited = new Promise<number | null>((resolve) => child.on('exit', (code) => resolve(code)));

      const window = await waitForWindow('Orvane');
      expect(child.exitCode).toBe(null); // the window holds the start until the player has read it
      expect(output).toMatch(/cannot start: .*\/Orvane belongs to another user/);
      // Closed by the player (Escape closes a message window).
      execFileSync('xdotool', ['windowactivate', '--sync', window, 'key', '--clearmodifiers', 'Escape']);
      expect(await exited).toBe(1);
      expect(readdirSync(theirs)).toEqual(['credentials.json']);
    } finally {
      rmSync(base, { recursive: true, force: true });
    }
  });
});
