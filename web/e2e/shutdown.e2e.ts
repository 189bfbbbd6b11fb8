// Quitting on a signal (a desktop log-out sends SIGTERM or SIGHUP, a terminal SIGINT): the
// program leaves through its main loop like the tray's quit, exits 0 and its log is complete;
// also while signed in with voice on push-to-talk, frames flowing from the microphone, over the
// stand-in game (voice's key probe reads the overlay's desktop, which closing down lets go last).
import { spawn, type ChildProcess } from 'node:child_process';
import { closeSync, existsSync, mkdtempSync, openSync, readFileSync, rmSync, writeSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { programLog, programPid, signIn, startAgainstFake, startGameUnderOverlay, startWithFirstLine, stop, terminate } from './support/fake-service';
import { binary } from './support/webdriver';

const withPulse = path.join(fileURLToPath(new URL('../..', import.meta.url)), 'scripts/with-pulse');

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

// The program on a fresh data folder and the given display; its exit code once it ends.
function startOn(dataDir: string, display: string): { child: ChildProcess; exited: Promise<number | null> } {
  const { ORVANE_PROFILE: _profile, ...env } = process.env;
  const child = spawn(binary, ['--minimized'], {
    env: { ...env, DISPLAY: display, LOCALAPPDATA: dataDir, XDG_CONFIG_HOME: path.join(dataDir, 'config'), ORVANE_API: 'http://127.0.0.1:9' },
    stdio: 'ignore',
  });
  return { child, exited: new Promise((resolve) => child.on('exit', (code) => resolve(code))) };
}

async function waitForLine(dataDir: string, pattern: RegExp): Promise<void> {
  const deadline = Date.now() + 30_000;
  while (!pattern.test(readLog(dataDir))) {
    if (Date.now() > deadline) throw new Error(`no line ${pattern} in the log:\n${readLog(dataDir)}`);
    await sleep(100);
  }
}

describe('signals that do not quit, and a display that goes', () => {
  it('SIGUSR1 and SIGUSR2 are noted and change nothing; SIGTERM still quits in order', async () => {
    const dataDir = mkdtempSync(path.join(os.tmpdir(), 'orvane-usr-'));
    try {
      const { child, exited } = startOn(dataDir, process.env.DISPLAY ?? '');
      await waitForLine(dataDir, /\] Orvane \S+ api=/);
      child.kill('SIGUSR1');
      child.kill('SIGUSR2');
      await waitForLine(dataDir, /SIGUSR2 received: this program takes no action on it/);
      expect(readLog(dataDir)).toMatch(/SIGUSR1 received: this program takes no action on it/);
      expect(child.exitCode).toBe(null);
      child.kill('SIGTERM');
      expect(await exited).toBe(0);
      expect(readLog(dataDir).trimEnd().split('\n').pop()).toMatch(/\] stopped, exit code 0$/);
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });

  it('the X server goes away: the loss and the close-down are logged, exit 1', async () => {
    const dataDir = mkdtempSync(path.join(os.tmpdir(), 'orvane-xgone-'));
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    try {
      const display = await new Promise<string>((resolve, reject) => {
        let text = '';
        (xvfb.stdio[3] as NodeJS.ReadableStream).on('data', (chunk) => {
          text += chunk;
          if (text.includes('\n')) resolve(`:${text.trim()}`);
        });
        xvfb.on('exit', () => reject(new Error('Xvfb ended')));
      });
      const { child, exited } = startOn(dataDir, display);
      await waitForLine(dataDir, /\] Orvane \S+ api=/);
      xvfb.kill('SIGKILL');
      const code = await Promise.race([exited, sleep(20_000).then(() => 'stuck' as const)]);
      if (code === 'stuck') child.kill('SIGKILL');
      expect(code).toBe(1);
      const log = readLog(dataDir);
      expect(log).toMatch(/the connection to the X display :\d+ was lost; closing down/);
      expect(log.trimEnd().split('\n').pop()).toMatch(/\] stopped, exit code 1$/);
    } finally {
      xvfb.kill('SIGKILL');
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});

describe('quitting with voice on', () => {
  it('SIGTERM while push-to-talk reads the keyboard for every microphone frame over the game: exit 0, complete log', async () => {
    const audio = await startWithFirstLine(withPulse, ['sh', '-c', 'echo "$PULSE_SERVER $ORVANE_TEST_MIC_FIFO"; read -r _']);
    const [server, fifo] = audio.line.split(' ');
    const running = await startAgainstFake({ env: { PULSE_SERVER: server } });
    let game: ChildProcess | undefined;
    let talking = true;
    let mic: Promise<void> | undefined;
    try {
      const { session, driver } = running;
      await session.waitFor(`document.readyState === 'complete'`);
      await signIn(session);
      const settings = await session.evaluate<{ voice: { enabled: boolean; mode: string } }>(`window.__ORVANE__.invoke('get_settings')`);
      expect(settings.ok && settings.value.voice).toMatchObject({ enabled: true, mode: 'ptt' });
      game = await startGameUnderOverlay('800x600+200+150', driver.dataDir);
      // Frames flow from the microphone in real time until the program has gone.
      const fd = openSync(fifo, 'w');
      mic = (async () => {
        const chunk = Buffer.alloc(320 * 2);
        const start = Date.now();
        try {
          for (let n = 1; talking; n++) {
            try {
              writeSync(fd, chunk);
            } catch {
              return;
            }
            const wait = start + n * 20 - Date.now();
            if (wait > 0) await sleep(wait);
          }
        } finally {
          closeSync(fd);
        }
      })();
      // The Voice page shows the connection open.
      const voiceEntry = `[...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === 'Voice' || b.textContent === 'Voice')`;
      await session.waitFor(voiceEntry);
      await session.execute(`${voiceEntry}.click()`);
      await session.waitFor(`document.querySelector('main').textContent.includes('Đã kết nối')`, 20_000);

      await terminate(programPid(driver.dataDir));
      const lines = programLog(driver.dataDir).trimEnd().split('\n');
      expect(lines.some((l) => l.endsWith('SIGTERM received, quitting'))).toBe(true);
      expect(lines.filter((l) => /panic|crash/i.test(l))).toEqual([]);
      expect(lines[lines.length - 1]).toMatch(/\] stopped, exit code 0$/);
    } finally {
      talking = false;
      await mic;
      if (game?.pid) process.kill(-game.pid, 'SIGTERM');
      await running.stop();
      await stop(audio.child, true);
    }
  }, 120_000);
});
