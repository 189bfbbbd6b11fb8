// The command bridge and the application host, end to end on the real program.
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { once } from 'node:events';
import { realpathSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { binary, Driver, type Session } from './support/webdriver';

describe('commands and events', () => {
  let driver: Driver;
  let session: Session;

  beforeAll(async () => {
    driver = await Driver.start();
    session = await driver.newSession();
    await session.waitFor(`document.readyState === 'complete'`);
    // Collect every event the tests listen to, in arrival order.
    await session.execute(`
      window.__seen = [];
      for (const name of ['overlay://menu', 'main://visible', 'game://elevated']) {
        window.__ORVANE__.listen(name, (payload) => window.__seen.push([name, payload]));
      }`);
  });

  afterAll(async () => {
    await session?.close().catch(() => {});
    await driver?.stop();
  });

  const invoke = (cmd: string, args?: unknown) =>
    session.evaluate(`window.__ORVANE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})})`);

  it('answers the default settings', async () => {
    const reply = await invoke('default_settings');
    expect(reply).toMatchObject({ ok: true, value: { rev: expect.any(Number), overlay: expect.any(Object) } });
  });

  it('answers an unknown command with the not-found text, exactly as sent', async () => {
    expect(await invoke('Default_settings')).toEqual({ ok: false, error: 'Command Default_settings not found' });
    expect(await invoke(' live_status')).toEqual({ ok: false, error: 'Command  live_status not found' });
  });

  it('answers a wrong argument with the argument error', async () => {
    const reply = await invoke('set_overlay_typing', { on: 1 });
    expect(reply).toEqual({
      ok: false,
      error: 'invalid args `on` for command `set_overlay_typing`: invalid type: integer `1`, expected a boolean',
    });
    expect(await invoke('set_overlay_edit', {})).toEqual({
      ok: false,
      error: 'invalid args `on` for command `set_overlay_edit`: command set_overlay_edit missing required key on',
    });
  });

  it('refuses at once arguments that cannot travel as JSON, and keeps answering', async () => {
    const cases: [string, RegExp][] = [
      [`{ f: () => 1 }`, /a function at "f"/],
      [`{ s: Symbol('x') }`, /a symbol at "s"/],
      [`{ n: 1n }`, /BigInt/i],
      [`(() => { const o = {}; o.self = o; return o; })()`, /cycl|circular/i],
      [`(() => { let a = []; for (let i = 0; i < 100000; i++) a = [a]; return a; })()`, /./],
    ];
    for (const [args, why] of cases) {
      const reply = await session.evaluate(`window.__ORVANE__.invoke('live_status', ${args})`);
      expect(reply.ok, args).toBe(false);
      if (!reply.ok) {
        expect(reply.error, args).toMatch(/^cannot send the arguments of live_status as JSON: /);
        expect(reply.error, args).toMatch(why);
      }
    }
    expect(await invoke('live_status')).toEqual({ ok: true, value: 'off' });
  });

  it('answers a synchronous command', async () => {
    expect(await invoke('live_status')).toEqual({ ok: true, value: 'off' });
    expect(await invoke('open_url', { url: 'mailto:a@b.c' })).toEqual({ ok: false, error: 'Liên kết không hợp lệ' });
  });

  it('delivers the host events in order', async () => {
    await session.execute(`window.__seen.length = 0;`);
    for (const on of [true, false, true, false]) {
      expect(await invoke('set_overlay_menu', { on })).toEqual({ ok: true, value: null });
    }
    expect(await invoke('dismiss_elevated_notice')).toEqual({ ok: true, value: null });
    await session.waitFor(`window.__seen.length >= 5`);
    expect(await session.execute('return window.__seen')).toEqual([
      ['overlay://menu', true],
      ['overlay://menu', false],
      ['overlay://menu', true],
      ['overlay://menu', false],
      ['game://elevated', false],
    ]);
  });

  // This display has no tray, so closing only minimises (hiding to a tray: desktop.e2e.ts).
  it('minimises the launcher on close, and a second start brings it back and exits 0', async () => {
    await session.execute(`window.__seen.length = 0;`);
    expect(await invoke('shell:close')).toEqual({ ok: true, value: null });
    expect(await invoke('shell:is_visible')).toEqual({ ok: true, value: true });

    const second = spawnSync(binary, [], {
      env: { ...process.env, LOCALAPPDATA: driver.dataDir },
      timeout: 20_000,
      encoding: 'utf8',
    });
    expect(second.status).toBe(0);
    await session.waitFor(`window.__seen.some(([n, p]) => n === 'main://visible' && p === true)`);
    expect(await invoke('shell:is_visible')).toEqual({ ok: true, value: true });
    expect(await session.execute(`return window.__seen.some(([n, p]) => n === 'main://visible' && p === false)`)).toBe(false);
  });

  it('hands a second start over although ten silent connections hold the hand-over socket', async () => {
    // The running program's abstract socket: per user, named by a SHA-256 of the identifier and
    // the data folder as the system resolves it. Node pads abstract names to the whole address,
    // so a small Python helper holds the connections.
    const folder = realpathSync(path.join(driver.dataDir, 'Orvane'));
    const hash = createHash('sha256').update(`vn.orvane.launcher\0${folder}`).digest('hex');
    const name = `orvane-instance/${process.getuid!()}/${hash}`;
    const holder = spawn('python3', [
      '-c',
      `import socket, sys
held = []
for _ in range(10):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(b"\\0" + sys.argv[1].encode())
    held.append(s)
print("held", flush=True)
sys.stdin.read()`,
      name,
    ]);
    try {
      let stderr = '';
      holder.stderr.on('data', (d: Buffer) => (stderr += d.toString()));
      // The helper's line can come in several pieces (an unbuffered Python writes "held" and its
      // newline apart): read up to the line's end.
      const held = new Promise<string>((resolve) => {
        let out = '';
        holder.stdout.on('data', (d: Buffer) => {
          out += d.toString();
          if (out.includes('\n')) resolve(out);
        });
      });
      const ended = once(holder, 'exit').then(() => `the helper ended: ${stderr}`);
      expect(await Promise.race([held, ended])).toBe('held\n');
      await session.execute(`window.__seen.length = 0;`);
      const second = spawnSync(binary, [], {
        env: { ...process.env, LOCALAPPDATA: driver.dataDir },
        timeout: 20_000,
        encoding: 'utf8',
      });
      expect(second.status, second.stderr).toBe(0);
      await session.waitFor(`window.__seen.some(([n, p]) => n === 'main://visible' && p === true)`);
    } finally {
      holder.kill();
    }
  });
});
