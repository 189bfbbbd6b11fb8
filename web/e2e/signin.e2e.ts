// Signing in and out for real: the program against the fake web service, with the credential
// store on a private Secret Service and the browser step fetched by the program itself (automated
// runs only). Screenshots go to build/e2e-artifacts (or ORVANE_E2E_ARTIFACTS) for a look.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { binary, Driver, type Session } from './support/webdriver';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const fakeService = process.env.ORVANE_FAKE_SERVICE ?? path.join(path.dirname(binary), 'orvane-fake-service');
const withKeyring = path.join(repo, 'host/tests/support/with-keyring');
const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? path.join(repo, 'build/e2e-artifacts');

// Starts a program in a process group of its own and resolves with its first line of output.
function startWithFirstLine(command: string, args: string[]): Promise<{ child: ChildProcess; line: string }> {
  const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'], detached: true });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once('line', (line) => resolve({ child, line: line.trim() }));
    child.once('exit', (code) => reject(new Error(`${command} ended with ${code} before it was ready`)));
    child.once('error', reject);
  });
}

// Ends a program started above. The keyring session ends cleanly when its input closes; the
// service, and a session that does not end, get a stop signal to their process group.
async function stop(child: ChildProcess | undefined, closeInput = false): Promise<void> {
  if (!child || child.exitCode !== null || child.pid === undefined) return;
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  if (closeInput) {
    child.stdin?.end();
    const timer = new Promise<'late'>((resolve) => setTimeout(() => resolve('late'), 5000));
    if ((await Promise.race([exited, timer])) !== 'late') return;
  }
  process.kill(-child.pid, 'SIGTERM');
  await exited;
}

const buttonNamed = (name: string) =>
  `[...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === ${JSON.stringify(name)} || b.textContent === ${JSON.stringify(name)})`;

describe('signing in and out against the fake web service', () => {
  let service: ChildProcess | undefined;
  let keyring: ChildProcess | undefined;
  let driver: Driver;
  let session: Session;

  beforeAll(async () => {
    const fake = await startWithFirstLine(fakeService, []);
    service = fake.child;
    // A private session bus with an unlocked keyring, alive until its input closes.
    const bus = await startWithFirstLine(withKeyring, ['sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; read -r _']);
    keyring = bus.child;
    driver = await Driver.start({
      env: { ORVANE_API: fake.line, ORVANE_TEST_URL_OPENER: 'fetch', DBUS_SESSION_BUS_ADDRESS: bus.line },
    });
    session = await driver.newSession();
  });

  afterAll(async () => {
    await session?.close().catch(() => {});
    await driver?.stop();
    await stop(keyring, true);
    await stop(service);
  });

  it('starts signed out, on the sign-in page', async () => {
    await session.waitFor(buttonNamed('Đăng nhập bằng Steam qua web'));
    await session.evaluate(`document.fonts.ready`);
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(path.join(artifacts, 'signin-signed-out.png'), await session.screenshot());
  });

  it("signs in through the service's browser step and shows the user in the frame", async () => {
    await session.execute(`${buttonNamed('Đăng nhập bằng Steam qua web')}.click()`);
    await session.waitFor(`[...document.querySelectorAll('span')].some((s) => s.textContent === 'Người chơi thử')`, 20_000);
    expect(await session.execute(`return document.querySelector('h1').textContent`)).toBe('Trang chủ');
    expect(await session.execute(`return document.body.textContent.includes('76561198000000001')`)).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 400));
    writeFileSync(path.join(artifacts, 'signin-signed-in.png'), await session.screenshot());
  });

  it('signs out after the confirmation and shows the sign-in page again', async () => {
    // The user menu opens on a primary-button press.
    await session.execute(
      `[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Người chơi thử'))
         .dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerType: 'mouse' }));`,
    );
    await session.waitFor(`[...document.querySelectorAll('[role="menuitem"]')].some((m) => m.textContent === 'Đăng xuất')`);
    await session.execute(`[...document.querySelectorAll('[role="menuitem"]')].find((m) => m.textContent === 'Đăng xuất').click()`);
    await session.waitFor(`document.querySelector('[role="dialog"]')`);
    await session.execute(`document.querySelector('[role="dialog"]').querySelectorAll('button')[1].click()`);
    await session.waitFor(buttonNamed('Đăng nhập bằng Steam qua web'), 20_000);
    expect(await session.evaluate(`window.__ORVANE__.invoke('auth_status')`)).toEqual({
      ok: true,
      value: { loggedIn: false, user: null },
    });
  });
});
