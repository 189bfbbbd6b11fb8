// One part of the live feed at a time, faster than the demo world sends it: the program signed in
// against the fake web service without its world, the player in the game (pushed once), the
// overlay shown over the stand-in game, and one kind of message pushed on its own beat for
// BENCH_MINUTES (10): BENCH_KIND is card, notify, server (a restart announced, then none), kill,
// battle (its phases in turn), fight (one long fight, health and clock moving each second), pos (the player moving), friend (a friend moving), aizone (an AI
// zone opening, announced, with the open zones listed) or none. BENCH_INVITES (0) friend requests
// are sent first and stand unanswered all along, as the demo world's two do. Every
// 30 s it prints the private memory of the overlay's web process; at the end, the first figure,
// minute 2's, the last and the slope per hour from minute 2 on. What a part leaves behind per
// message shows here in minutes, where the evening of play (soak.bench.ts) needs an hour. Run
// several kinds side by side, one of them none, from web/ under scripts/with-display:
//   BENCH_KIND=card ORVANE_COMPOSITOR=none ../scripts/with-display npx vitest run --config vitest.bench.config.ts e2e/bench/live-kinds.bench.ts
// A benchmark, not a test: it prints its figures and asserts only that the states were reached.
import type { ChildProcess } from 'node:child_process';
import { expect, it } from 'vitest';
import { playerMessage } from '../support/dino';
import { programPid, pushLive, pushLiveWhenConnected, signIn, startAgainstFake, startGameUnderOverlay, stop } from '../support/fake-service';
import { loadLine, privateMb, processesBelow, slopePerHour } from '../support/processes';

const kind = process.env.BENCH_KIND ?? 'none';
const minutes = Number(process.env.BENCH_MINUTES ?? 10);
const invites = Number(process.env.BENCH_INVITES ?? 0);
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const names = ['Lan Anh', 'Quốc Bảo', 'Thảo Vy', 'Đức Huy'];

function message(i: number): { body: string; every: number } | null {
  const t = Date.now();
  switch (kind) {
    case 'card':
      return { every: 3000, body: JSON.stringify({ type: 'card', t, shareId: `share-${i}`, expiresAt: t + 60000, distanceM: 12 + (i % 20),
        from: { name: names[i % 4], avatar: null, class: i % 4 ? 'Stegosaurus' : 'Tenontosaurus', sex: i % 2 ? 'M' : 'F', growth: 0.6, prime: i % 3 === 0, level: 5 + (i % 20) },
        card: { birth: 'Mùa khô, 02/03', team: 'Bầy Sông Cạn', motto: 'Gặp nhau ở hồ nước', avatar: i % 2 ? 'steam' : 'dino' } }) };
    case 'notify':
      return { every: 3000, body: JSON.stringify({ type: 'notify', t, id: 9000 + i, kind: ['admin', 'update', 'refund'][i % 3], title: `Sự kiện ${i}`,
        body: 'Máy chủ tạm dừng khoảng 15 phút để cập nhật bản đồ.', meta: { by: 'Admin Rừng Già', at: t + 1800000, species: 'Stegosaurus', sex: 'M', growth: 0.72, reason: 'x' } }) };
    case 'server':
      return { every: 5000, body: JSON.stringify({ type: 'server', t, name: 'Orvane #1 · Gateway', online: 87, maxPlayers: 120, map: 'Gateway', reachable: true,
        ...(i % 2 === 0 ? { restart: { at: t + 360000, kind: 'schedule' } } : {}) }) };
    case 'kill':
      return { every: 1000, body: JSON.stringify({ type: 'kill', id: `k${i}`, t, cause: 'player', killer: { kind: 'player', name: names[(i + 1) % 4], class: 'Carnotaurus' },
        victim: { kind: 'player', name: names[i % 4], class: 'Stegosaurus' }, ...(i % 4 === 3 ? { battle: 'b' } : {}) }) };
    case 'battle': {
      const phases = ['summon', 'preparing', 'mutation', 'countdown', 'fight', 'fight', 'fight', 'ending', 'idle'];
      const phase = phases[i % phases.length];
      const cycle = Math.floor(i / phases.length);
      if (phase === 'idle') return { every: 2000, body: JSON.stringify({ type: 'battle', t, id: null, phase: 'idle' }) };
      const p = (name: string, cls: string) => ({ name, class: cls, alive: true, hpPct: 100 - (i % 9) * 10 });
      return { every: 2000, body: JSON.stringify({ type: 'battle', t, id: `b-${cycle}`, phase, summonAt: t + 10000, returnAt: phase === 'ending' ? t + 10000 : null,
        fightAt: t + 4000, endAt: t + 120000, myTeam: 0, teams: [{ players: [p('Mẫu', 'Tenontosaurus'), p('Lan Anh', 'Carnotaurus')] }, { players: [p('Quốc Bảo', 'Deinosuchus')] }],
        winner: phase === 'ending' ? 0 : null, reason: phase === 'ending' ? 'elimination' : null, error: null }) };
    }
    case 'fight': {
      // One fight that does not end: its start an hour back and its end an hour ahead.
      const p = (name: string, cls: string, k: number) => ({ name, class: cls, alive: true, hpPct: 50 + 45 * Math.sin(i / k) });
      return { every: 1000, body: JSON.stringify({ type: 'battle', t, id: 'b-long', phase: 'fight', summonAt: t - 3600000, returnAt: null,
        fightAt: t - 3600000, endAt: t + 3600000, myTeam: 0, teams: [{ players: [p('Mẫu', 'Tenontosaurus', 7), p('Lan Anh', 'Carnotaurus', 11)] }, { players: [p('Quốc Bảo', 'Deinosuchus', 5)] }],
        winner: null, reason: null, error: null }) };
    }
    case 'pos': {
      const a = i / 40;
      return { every: 100, body: JSON.stringify({ type: 'pos', t, steamId: '76561198000000001', pos: { x: 1000 + 5000 * Math.cos(a), y: 2000 + 5000 * Math.sin(a), z: 300, yaw: (i * 3) % 360 },
        health: [820 + 60 * Math.sin(a), 1000], stamina: [60 + 35 * Math.sin(a / 3), 100], injury: { fractured: false, bleeding: 0 } }) };
    }
    case 'friend': {
      const a = i / 40;
      return { every: 100, body: JSON.stringify({ type: 'friend', t, steamId: '76561198000000002', name: 'Linh', online: true, dino: { class: 'Pachycephalosaurus', growth: 0.74 },
        pos: { x: 1500 + 5000 * Math.cos(a), y: 2500 + 5000 * Math.sin(a), z: 4200, yaw: (i * 3) % 360 } }) };
    }
    case 'aizone': {
      const zone = (k: number) => ({ id: `ai-${k}`, name: `Vùng ${k}`, center: [100 * (k % 7), 80 * (k % 5), 3900], radiusM: 150 + (k % 4) * 30,
        openedAt: t, closesAt: t + 180000, alive: 6, cap: 12, big: 1, species: ['Dryosaurus', 'Beipiaosaurus'] });
      // Odd beats list the zones open (the last four), even ones announce the next.
      if (i % 2) return { every: 1500, body: JSON.stringify({ type: 'aizones', t, zones: [0, 1, 2, 3].map((d) => zone(Math.max(0, (i >> 1) - d))), next: [] }) };
      return { every: 1500, body: JSON.stringify({ type: 'aizone-open', t, id: `ai-${i >> 1}`, name: `Vùng ${i >> 1}`, species: ['Dryosaurus', 'Beipiaosaurus'], closesAt: t + 180000 }) };
    }
    default:
      return null;
  }
}

it(`pushes ${kind} messages for ${minutes} minutes`, async () => {
  const running = await startAgainstFake({ serviceArgs: ['--demo'] });
  let game: ChildProcess | undefined;
  try {
    const { session, driver } = running;
    await session.waitFor(`document.readyState === 'complete'`, 60_000);
    await signIn(session);
    const program = programPid(driver.dataDir);
    const ok = await session.evaluate(`window.__ORVANE__.invoke('get_settings').then((s) => { s.overlay.kills = true; return window.__ORVANE__.invoke('save_settings', { settings: s }) })`);
    expect(ok.ok).toBe(true);
    game = await startGameUnderOverlay('1280x720+100+100', driver.dataDir);
    // Cards are announced, and the HUD drawn, only while the player is in the game.
    expect(await pushLiveWhenConnected(running.serviceBase, playerMessage('Stegosaurus'))).toBeGreaterThan(0);
    for (let k = 0; k < invites; k++) {
      await pushLive(running.serviceBase, JSON.stringify({ type: 'friend-request', t: Date.now(), id: `fr-${101 + k}`, from: { name: names[k % 4], avatar: null }, via: k % 2 ? 'card' : 'code' }));
    }
    const overlay = () => [...processesBelow(program)].sort((a, b) => a[0] - b[0]).filter(([, n]) => n.startsWith('WebKitWebProces'))[1]?.[0];
    const started = Date.now();
    const samples: [number, number][] = [];
    let i = 0;
    let reached = 0;
    let nextPush = started;
    let nextSample = started;
    while (Date.now() - started < minutes * 60_000) {
      const now = Date.now();
      if (now >= nextSample) {
        const pid = overlay();
        const mb = pid ? privateMb(pid) : NaN;
        samples.push([(now - started) / 60_000, mb]);
        console.log(`${kind} minute ${((now - started) / 60_000).toFixed(1)} overlay ${mb.toFixed(1)} MB (${loadLine()})`);
        nextSample += 30_000;
      }
      const m = message(i);
      if (m && now >= nextPush) {
        if ((await pushLive(running.serviceBase, m.body)) > 0) reached++;
        i++;
        nextPush += m.every;
      }
      await sleep(Math.max(0, Math.min(nextSample, m ? nextPush : nextSample) - Date.now()));
    }
    const later = samples.filter(([m]) => m >= 2);
    expect(later.length, 'samples from minute 2 on').toBeGreaterThan(1);
    const slope = slopePerHour(later.map(([m]) => m), later.map(([, mb]) => mb));
    console.log(
      `${kind}: ${reached} of ${i} messages taken by the program in ${minutes} minutes; the overlay's private memory ${samples[0][1].toFixed(1)} → ${later[0][1].toFixed(1)} (minute 2) → ` +
        `${samples[samples.length - 1][1].toFixed(1)} MB, ${slope >= 0 ? '+' : ''}${slope.toFixed(1)} MB an hour from minute 2 on`,
    );
  } finally {
    await stop(game);
    await running.stop();
  }
}, (minutes * 60 + 600) * 1000);
