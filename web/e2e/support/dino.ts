// The dino page in the real program: the demo player's dinosaur pushed on the live socket, the
// page opened from the sidebar, the viewer's status, and what its canvas shows.
import { decodePng } from './png';
import type { Session } from './webdriver';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export const steamId = '76561198000000001';

export const playerMessage = (species: string, extra: Record<string, unknown> = {}) =>
  JSON.stringify({
    type: 'player',
    t: Date.now(),
    steamId,
    name: 'Người chơi thử',
    online: true,
    pos: { x: 1000, y: 2000, z: 300, yaw: 90 },
    vitals: { health: [820, 1000], stamina: [300, 600], hunger: [70, 100], thirst: [40, 100], bone: [95, 100] },
    injury: { fractured: false, bleeding: 0.4 },
    dino: {
      class: species,
      sex: 'M',
      growth: 0.62,
      elder: false,
      prime: false,
      mutations: ['reinforcedTendons', 'hematophagy_boost'],
      skin: { body: '#7a5a3a', markings: '#2a1f18', maleDisplay: '#c0392b' },
      primeObjectives: { sanctuary: true, perfectDiet: true, migration: 1, migrationZones: ['Bắc'], patrol: 4, patrolZones: ['A', 'B', 'C', 'D'] },
      ...extra,
    },
  });

// Opens a launcher page from the sidebar, as a click would.
export const openPage = (session: Session, label: string) =>
  session.execute(
    `const b = [...document.querySelectorAll('button, a')].find((b) => b.textContent.trim() === arguments[0]);
     if (!b) throw new Error('no page ' + arguments[0]);
     b.click();`,
    label,
  );

export const viewerStatus = (session: Session) =>
  session.execute<string | null>(`return document.querySelector('[data-slot="dino-viewer"]')?.dataset.status ?? null`);

export async function waitForViewer(session: Session, status: string, timeoutMs = 30_000): Promise<void> {
  await session.waitFor(`document.querySelector('[data-slot="dino-viewer"]')?.dataset.status === ${JSON.stringify(status)}`, timeoutMs);
}

export const viewerBox = (session: Session) =>
  session.execute<{ x: number; y: number; width: number; height: number }>(
    `const r = document.querySelector('[data-slot="dino-viewer"]').getBoundingClientRect();
     return { x: r.x, y: r.y, width: r.width, height: r.height };`,
  );

// The share of the viewer's pixels that show the model: the backdrop is green-dominated, the
// skin is not.
export async function modelShare(session: Session, screenshot?: Buffer): Promise<number> {
  const box = await viewerBox(session);
  const image = decodePng(screenshot ?? (await session.screenshot()));
  const ratio = image.width / (await session.execute<number>(`return window.innerWidth`));
  let model = 0;
  let all = 0;
  for (let y = Math.ceil(box.y * ratio); y < (box.y + box.height) * ratio; y += 2) {
    for (let x = Math.ceil(box.x * ratio); x < (box.x + box.width) * ratio; x += 2) {
      const [r, g] = image.rgb(x, y);
      all += 1;
      if (r > g + 6) model += 1;
    }
  }
  return model / all;
}

// Drags across the viewer with the mouse, through WebDriver's input actions.
export async function dragAcross(session: Session, dx: number): Promise<void> {
  const box = await viewerBox(session);
  const x = Math.round(box.x + box.width / 2 - dx / 2);
  const y = Math.round(box.y + box.height / 2);
  const steps = Array.from({ length: 10 }, (_, i) => ({
    type: 'pointerMove',
    duration: 30,
    origin: 'viewport',
    x: Math.round(x + ((i + 1) * dx) / 10),
    y,
  }));
  await session.actions([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', duration: 0, origin: 'viewport', x, y },
        { type: 'pointerDown', button: 0 },
        ...steps,
        { type: 'pointerUp', button: 0 },
      ],
    },
  ]);
  await sleep(100);
}
