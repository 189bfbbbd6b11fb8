// Nothing in the environment can hang the start: a TZ that names a FIFO (the C library would
// open and read it at the first local time, waiting for ever) is replaced by UTC, said in the log,
// and the launcher comes up with the pages' clocks in UTC.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { Driver, logFile } from './support/webdriver';

describe('the environment at start', () => {
  it('starts with TZ naming a FIFO, in UTC', async () => {
    const folder = mkdtempSync(path.join(os.tmpdir(), 'orvane-tz-'));
    const fifo = path.join(folder, 'zone');
    execFileSync('mkfifo', [fifo]);
    const driver = await Driver.start({ env: { TZ: `:${fifo}` } });
    try {
      const session = await driver.newSession();
      await session.waitFor(`document.readyState === 'complete'`);
      expect(await session.execute(`return new Date(0).getTimezoneOffset()`)).toBe(0);
      expect(readFileSync(logFile(driver.dataDir), 'utf8')).toContain(`TZ=:${fifo} names ${fifo} (a FIFO): the time zone is UTC`);
      await session.close();
    } finally {
      await driver.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
