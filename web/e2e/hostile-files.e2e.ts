// Files planted where the program reads: a FIFO as the start-at-log-in entry, the report queue a
// link to a folder of the user's, FIFOs in the game's crash folder. The program starts, leaves the
// user's files alone and still quits at once on SIGTERM.
import { type ChildProcess, spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { binary, endProgramsOf } from './support/webdriver';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const mkfifo = (file: string) => execFileSync('mkfifo', ['-m', '600', file]);

let dataDir = '';
let child: ChildProcess | undefined;

afterEach(async () => {
  if (child && child.exitCode === null && child.signalCode === null) {
    const ended = new Promise((resolve) => child!.once('exit', resolve));
    child.kill('SIGKILL');
    await ended;
  }
  child = undefined;
  // The engine's helper processes can still be writing their last files into the folder for a
  // while after the program has gone (seconds, on two busy cores): the folder goes once they have
  // ended (as the driver waits for them, stopping any that outlive the wait), and removal still
  // tries again while it fills.
  if (dataDir) {
    await endProgramsOf(dataDir);
    rmSync(dataDir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
  dataDir = '';
});

function readLog(): string {
  const file = path.join(dataDir, 'Orvane', 'logs', 'orvane.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
}

// The program on a fresh data folder, with its own config, data and home folders.
function start(): { started: number; exited: Promise<number | null> } {
  const { ORVANE_PROFILE: _profile, ...env } = process.env;
  const started = Date.now();
  child = spawn(binary, ['--minimized'], {
    env: {
      ...env,
      LOCALAPPDATA: dataDir,
      XDG_CONFIG_HOME: path.join(dataDir, 'config'),
      XDG_DATA_HOME: path.join(dataDir, 'share'),
      HOME: path.join(dataDir, 'home'),
      ORVANE_API: 'http://127.0.0.1:9',
    },
    stdio: 'ignore',
  });
  const exited = new Promise<number | null>((resolve) => child!.on('exit', (code) => resolve(code)));
  return { started, exited };
}

async function waitForLog(pattern: RegExp, timeoutMs = 40_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!pattern.test(readLog())) {
    if (Date.now() > deadline) throw new Error(`no line ${pattern} in the log:\n${readLog()}`);
    await sleep(50);
  }
}

// SIGTERM, and the milliseconds until the program has exited with its code. A program stuck on a
// file never exits: the wait gives up well past the shutdown limit (3 s) instead of at the test's.
async function quit(exited: Promise<number | null>): Promise<{ code: number | null | 'stuck'; ms: number }> {
  const sent = Date.now();
  child!.kill('SIGTERM');
  const code = await Promise.race([exited, sleep(15_000).then(() => 'stuck' as const)]);
  return { code, ms: Date.now() - sent };
}

describe('files planted where the program reads', () => {
  it('a FIFO as the start-at-log-in entry: the program starts and quits', async () => {
    dataDir = mkdtempSync(path.join(os.tmpdir(), 'orvane-planted-'));
    mkdirSync(path.join(dataDir, 'config', 'autostart'), { recursive: true });
    mkfifo(path.join(dataDir, 'config', 'autostart', 'orvane.desktop'));
    const { started, exited } = start();
    // Before, the entry was read on the main thread before any window and the read never ended.
    await waitForLog(/\] Orvane \S+ api=/);
    console.log(`start-up line after ${Date.now() - started} ms`);
    expect(readLog()).toMatch(/autostart sync to false: /);
    expect(await quit(exited)).toMatchObject({ code: 0 });
  });

  it('the report queue a link to a folder of the user\'s: its files survive, none is sent', async () => {
    dataDir = mkdtempSync(path.join(os.tmpdir(), 'orvane-planted-'));
    const theirs = path.join(dataDir, 'documents');
    mkdirSync(theirs);
    const files: Record<string, string> = {
      '1-error.json': '{"kind":"error","message":"not a report of the program","at":1}',
      'notes.json': 'not JSON at all',
      '2-panic.json': '[]',
    };
    for (const [name, text] of Object.entries(files)) writeFileSync(path.join(theirs, name), text);
    mkdirSync(path.join(dataDir, 'Orvane'), { mode: 0o700 });
    symlinkSync(theirs, path.join(dataDir, 'Orvane', 'reports'));
    const { exited } = start();
    // The flush looks at the queue 5 s after start and refuses the link.
    await waitForLog(/report queue \S+ refused: a link/);
    expect(await quit(exited)).toMatchObject({ code: 0 });
    expect(readdirSync(theirs).sort()).toEqual(Object.keys(files).sort());
    for (const [name, text] of Object.entries(files)) expect(readFileSync(path.join(theirs, name), 'utf8')).toBe(text);
  });

  it('FIFOs in the game\'s crash folder and library list: the crash is reported, SIGTERM exits 0 at once', async () => {
    dataDir = mkdtempSync(path.join(os.tmpdir(), 'orvane-planted-'));
    const steam = path.join(dataDir, 'share', 'Steam');
    const saved = path.join(steam, 'steamapps/compatdata/376210/pfx/drive_c/users/steamuser/AppData/Local/TheIsle/Saved');
    const crash = path.join(saved, 'Crashes', 'UECC-Linux-planted');
    mkdirSync(crash, { recursive: true });
    mkfifo(path.join(steam, 'steamapps', 'libraryfolders.vdf'));
    mkfifo(path.join(crash, 'CrashContext.runtime-xml'));
    mkfifo(path.join(crash, 'TheIsle.log'));
    mkdirSync(path.join(saved, 'Logs'));
    mkfifo(path.join(saved, 'Logs', 'TheIsle.log'));
    // A folder the watcher has not seen before: it is read as a new crash.
    mkdirSync(path.join(dataDir, 'Orvane'), { mode: 0o700 });
    writeFileSync(path.join(dataDir, 'Orvane', 'crash-seen.txt'), 'an-earlier-crash');
    const { exited } = start();
    await waitForLog(/game crash detected: UECC-Linux-planted/);
    const { code, ms } = await quit(exited);
    console.log(`exit ${code} ${ms} ms after SIGTERM`);
    expect(code).toBe(0);
    expect(readLog().trimEnd().split('\n').pop()).toMatch(/\] stopped, exit code 0$/);
  });
});
