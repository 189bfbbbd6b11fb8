// The launcher's Overlay and Voice pages in the real program, against the fake web service, a
// stand-in game and a private PulseAudio server (scripts/with-pulse: a null sink "Speaker", a
// second one "Aside" and a pipe microphone "Mic"). A hotkey rebound on the page works over the
// game at once; a key another action holds is refused by the page and by the host; the voice page
// lists the server's devices and its meter follows a tone written into the microphone.
// Screenshots go to build/e2e-artifacts (or ORVANE_E2E_ARTIFACTS) for a look.
import type { ChildProcess } from 'node:child_process';
import { closeSync, mkdirSync, openSync, writeSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { overlayWindowOf, signIn, startAgainstFake, startWithFirstLine, stop, type AgainstFake } from './support/fake-service';
import { startGame, windowAt, x } from './support/game';
import { AT_REST } from './support/layout';
import type { Session } from './support/webdriver';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? path.join(repo, 'build/e2e-artifacts');
const withPulse = path.join(repo, 'scripts/with-pulse');
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// The page saves the settings this long after the last edit (SETTINGS_SAVE_DELAY).
const PAGE_SAVE_DELAY_MS = 300;

const MIC_RATE = 16_000;
const CHUNK = MIC_RATE / 50; // 20 ms

// WebDriver's key values for the keys pressed in the launcher.
const CONTROL = '\uE009';
const ESCAPE = '\uE00C';
const ARROW_DOWN = '\uE015';

describe('the overlay and voice settings pages in the real program', () => {
  let pulse: ChildProcess | undefined;
  let micFifo = '';
  let running: AgainstFake | undefined;
  let session: Session;
  let game: ChildProcess | undefined;
  let gameWindow = '';
  let overlayWindow = '';
  let mainHandle = '';
  let overlayHandle = '';

  const settings = async () => {
    const got = await session.evaluate<{ hotkeys: Record<string, string> }>(`window.__ORVANE__.invoke('get_settings')`);
    if (!got.ok) throw new Error(`get_settings failed: ${JSON.stringify(got.error)}`);
    return got.value;
  };
  const waitSaved = async (key: string, value: string) => {
    for (let i = 0; i < 50 && (await settings()).hotkeys[key] !== value; i++) await sleep(100);
    expect((await settings()).hotkeys[key]).toBe(value);
  };
  const events = (name: string) =>
    session.execute<unknown[]>(`return window.__seen.filter(([n]) => n === ${JSON.stringify(name)}).map(([, p]) => p)`);
  const waitEvent = (name: string, payload: unknown) =>
    session.waitFor(`window.__seen.some(([n, p]) => n === ${JSON.stringify(name)} && p === ${JSON.stringify(payload)})`);
  const clearEvents = () => session.execute('window.__seen.length = 0');
  // No `name` event came before the `later` one: the host handles the keys in the order pressed.
  const noneBefore = async (name: string, later: string, payload: unknown) => {
    const missed = await waitEvent(later, payload).then(
      () => undefined,
      (error: unknown) => error,
    );
    expect(await events(name)).toEqual([]);
    if (missed) throw missed;
  };
  const inOverlay = async <T>(run: () => Promise<T>): Promise<T> => {
    await running!.driver.request('POST', `/session/${session.id}/window`, { handle: overlayHandle });
    try {
      return await run();
    } finally {
      await running!.driver.request('POST', `/session/${session.id}/window`, { handle: mainHandle });
    }
  };
  const shot = async (name: string) => {
    await session.evaluate('document.fonts.ready');
    await session.waitFor(AT_REST);
    writeFileSync(path.join(artifacts, `settings-${name}.png`), await session.screenshot());
  };

  // Over the game: the key poll samples every 25 ms, so a press is held long enough to be seen.
  const pressOverGame = async (...keys: string[]) => {
    x('xdotool', 'windowactivate', '--sync', gameWindow);
    for (const key of keys) x('xdotool', 'keydown', key);
    await sleep(120);
    for (const key of [...keys].reverse()) x('xdotool', 'keyup', key);
    await sleep(60);
  };

  // In the launcher: sidebar entries and buttons by their name, and keys typed into its page.
  const button = (name: string) =>
    `[...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === ${JSON.stringify(name)} || b.textContent === ${JSON.stringify(name)})`;
  const click = async (name: string) => {
    await session.waitFor(`${button(name)} && !${button(name)}.disabled`);
    await session.execute(`${button(name)}.click()`);
  };
  const openPage = async (name: string) => {
    await click(name);
    await session.waitFor(`document.querySelector('h1')?.textContent === ${JSON.stringify(name)}`);
  };
  // Every save the page would have made by now is stored: a timer of the page's save delay set now
  // fires after any save timer the page set before, and a save that changes nothing (its record is
  // its own base) takes its turn in the host after the page's.
  const pageSavesStored = async () => {
    const done = await session.evaluate(
      `new Promise((resolve) => setTimeout(resolve, ${PAGE_SAVE_DELAY_MS}))
         .then(() => window.__ORVANE__.invoke('get_settings'))
         .then((s) => window.__ORVANE__.invoke('save_settings', { settings: s, basedOn: s }))`,
    );
    if (!done.ok) throw new Error(`the settings were not saved again: ${JSON.stringify(done.error)}`);
  };
  const toastShown = (text: string) =>
    `[...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes(${JSON.stringify(text)}))`;
  // Presses the keys together in the launcher's page, as the player's keyboard would.
  const chord = (...keys: string[]) =>
    session.actions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))],
      },
    ]);
  // Starts the key field of the row labelled `label` listening, then presses the keys.
  const capture = async (label: string, ...keys: string[]) => {
    const field = `[...document.querySelectorAll('main *')].find((e) => e.textContent === ${JSON.stringify(label)} && e.children.length === 0)?.parentElement?.parentElement?.querySelector('button')`;
    await session.waitFor(field);
    await session.execute(`${field}.scrollIntoView({ block: 'center' }); ${field}.click()`);
    await session.waitFor(`${field}.textContent === 'Nhấn phím…'`);
    await chord(...keys);
  };
  // The entries of the device list labelled `label`, read from the open list.
  const listed = async (label: string) => {
    const trigger = `document.querySelector('button[aria-label="${label}"]')`;
    await session.execute(`${trigger}.focus()`);
    await session.waitFor(`document.activeElement === ${trigger}`);
    await chord(ARROW_DOWN);
    await session.waitFor(`${trigger}.getAttribute('aria-expanded') === 'true' && document.querySelector('[role="listbox"]')`);
    const names = await session.execute<string[]>(`return [...document.querySelectorAll('[role="option"]')].map((o) => o.textContent)`);
    await shot(`voice-${label === 'Micro' ? 'inputs' : 'outputs'}`);
    await chord(ESCAPE);
    // The closed list hands the focus back to its own field, a moment after it has gone.
    await session.waitFor(`!document.querySelector('[role="listbox"]') && document.activeElement === ${trigger}`);
    return names;
  };

  beforeAll(async () => {
    mkdirSync(artifacts, { recursive: true });
    const audio = await startWithFirstLine(withPulse, ['sh', '-c', 'echo "$PULSE_SERVER $ORVANE_TEST_MIC_FIFO"; read -r _']);
    pulse = audio.child;
    const [server, fifo] = audio.line.split(' ');
    micFifo = fifo;
    running = await startAgainstFake({ env: { PULSE_SERVER: server } });
    session = running.session;
    await session.waitFor(`document.readyState === 'complete'`);
    await session.execute(`
      window.__seen = [];
      for (const name of ['overlay://bigmap', 'overlay://menu']) {
        window.__ORVANE__.listen(name, (payload) => window.__seen.push([name, payload]));
      }`);
    await signIn(session);
    overlayWindow = overlayWindowOf(running.driver.dataDir);
    mainHandle = await running.driver.request<string>('GET', `/session/${session.id}/window`);
    const handles = await running.driver.request<string[]>('GET', `/session/${session.id}/window/handles`);
    overlayHandle = handles.find((h) => h !== mainHandle)!;
    const started = await startGame('800x600+200+150');
    game = started.child;
    gameWindow = started.window;
    x('xdotool', 'windowactivate', '--sync', gameWindow);
    for (let i = 0; i < 100 && !windowAt(overlayWindow).viewable; i++) await sleep(100);
    expect(windowAt(overlayWindow).viewable).toBe(true);
  }, 120_000);

  afterAll(async () => {
    if (game?.pid) process.kill(-game.pid, 'SIGTERM');
    await running?.stop();
    await stop(pulse, true);
  });

  it('puts a key rebound on the Overlay page to work over the game at once', async () => {
    await openPage('Overlay');
    // A single key (the host polls it) on the big map.
    await capture('Bản đồ lớn', 'b');
    await waitSaved('bigMap', 'B');
    await shot('overlay-page');
    await clearEvents();
    // The old key does nothing, by the time the menu's key, pressed after it, has acted.
    await pressOverGame('m');
    await pressOverGame('F8');
    await noneBefore('overlay://bigmap', 'overlay://menu', true);
    x('xdotool', 'key', 'Escape');
    await waitEvent('overlay://menu', false);
    await pressOverGame('b');
    await waitEvent('overlay://bigmap', true);
    await inOverlay(async () => {
      await session.waitFor(`document.querySelector('[data-slot="big-map"]')`);
      await shot('big-map-by-new-key');
    });
    x('xdotool', 'key', 'Escape');
    await waitEvent('overlay://bigmap', false);

    // A combination (the host grabs it) on the menu.
    await capture('Menu overlay trong game', CONTROL, 'j');
    await waitSaved('menu', 'Ctrl+J');
    await clearEvents();
    await pressOverGame('F8');
    await pressOverGame('b');
    await noneBefore('overlay://menu', 'overlay://bigmap', true);
    x('xdotool', 'key', 'Escape');
    await waitEvent('overlay://bigmap', false);
    await pressOverGame('ctrl', 'j');
    await waitEvent('overlay://menu', true);
    x('xdotool', 'key', 'Escape');
    await waitEvent('overlay://menu', false);
  });

  it('refuses a key another action holds on the page; the host stores what it is sent', async () => {
    await openPage('Overlay');
    const before = (await settings()).hotkeys;
    await capture('Phóng to minimap', 't');
    await session.waitFor(toastShown('T đang dùng cho "Phím nhấn để nói", chọn phím khác'));
    await pageSavesStored();
    await shot('conflict-refused');
    expect((await settings()).hotkeys).toEqual(before);

    // Push-to-talk on the big map's key, sent without the page: the host stores it as it is.
    const sent = await settings();
    const moved = await session.evaluate(
      `window.__ORVANE__.invoke('save_settings', { settings: ${JSON.stringify({ ...sent, hotkeys: { ...sent.hotkeys, ptt: before.bigMap } })} })`,
    );
    expect(moved.ok).toBe(true);
    expect((await settings()).hotkeys).toEqual({ ...before, ptt: before.bigMap });
  });

  it('lists the sound server’s devices on the Voice page and moves the meter with a tone in the microphone', async () => {
    await openPage('Voice');
    await session.waitFor(`document.querySelector('button[aria-label="Micro"]')`, 15_000);
    expect(await listed('Micro')).toEqual(expect.arrayContaining(['Mặc định của hệ thống', 'Mic']));
    expect(await listed('Loa')).toEqual(expect.arrayContaining(['Mặc định của hệ thống', 'Speaker', 'Aside']));

    // The engine runs once the voice connection is open.
    await session.waitFor(`document.querySelector('main').textContent.includes('Đã kết nối')`, 20_000);
    const meter = `document.querySelector('[role="meter"][aria-label="Mức micro"]')`;
    const level = () => session.execute<number>(`return Number(${meter}.getAttribute('aria-valuenow'))`);
    expect(await level()).toBeLessThanOrEqual(-80);
    await shot('voice-quiet');

    // A 440 Hz tone at about -6 dBFS for three seconds, then silence, written in real time.
    const fd = openSync(micFifo, 'w');
    let n = 0;
    let loudest = -90;
    let shotLoud = false;
    try {
      const next = Date.now();
      for (let chunk = 0; chunk < 200; chunk++) {
        const on = chunk < 150;
        const samples = Buffer.alloc(CHUNK * 2);
        for (let i = 0; i < CHUNK; i++, n++) samples.writeInt16LE(on ? Math.round(16_000 * Math.sin((2 * Math.PI * 440 * n) / MIC_RATE)) : 0, i * 2);
        writeSync(fd, samples);
        if (chunk % 10 === 9) {
          const now = await level();
          loudest = Math.max(loudest, now);
          if (on && now > -30 && !shotLoud) {
            shotLoud = true;
            await shot('voice-tone');
          }
        }
        const wait = next + (chunk + 1) * 20 - Date.now();
        if (wait > 0) await sleep(wait);
      }
    } finally {
      closeSync(fd);
    }
    expect(loudest).toBeGreaterThan(-30);
    for (let i = 0; i < 30 && (await level()) > -80; i++) await sleep(100);
    expect(await level()).toBeLessThanOrEqual(-80);
  });
});
