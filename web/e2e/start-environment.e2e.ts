// Nothing in the environment can hang the start: a TZ that names a FIFO (the C library would
// open and read it at the first local time, waiting for ever) is replaced by UTC, and an
// XAUTHORITY that names one (read when the display is opened) is left unset; each is said in
// the log, and the launcher comes up.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { Driver, logFile } from './support/webdriver';

describe('the environment at start', () => {
  it.each([
    { variable: 'TZ', value: (fifo: string) => `:${fifo}`, said: (fifo: string) => `TZ=:${fifo} names ${fifo} (a FIFO): the time zone is UTC` },
    { variable: 'XAUTHORITY', value: (fifo: string) => fifo, said: (fifo: string) => `XAUTHORITY=${fifo} is a FIFO: left unset` },
  ])('starts with $variable naming a FIFO', async ({ variable, value, said }) => {
    const folder = mkdtempSync(path.join(os.tmpdir(), 'orvane-env-'));
    const fifo = path.join(folder, 'fifo');
    execFileSync('mkfifo', [fifo]);
    const driver = await Driver.start({ env: { [variable]: value(fifo) } });
    try {
      const session = await driver.newSession();
      await session.waitFor(`document.readyState === 'complete'`);
      if (variable === 'TZ') expect(await session.execute(`return new Date(0).getTimezoneOffset()`)).toBe(0);
      expect(readFileSync(logFile(driver.dataDir), 'utf8')).toContain(said(fifo));
      await session.close();
    } finally {
      await driver.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
