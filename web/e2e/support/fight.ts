// Live messages for the overlay's HUD in the benchmarks: the signed-in player standing still, and
// the hits of a busy fight between the player and someone else.

const pair = (a: number, b: number) => [a, b];

/** The player `steamId` as a Tenontosaurus standing still, with part-filled vitals. */
export const standingPlayer = (steamId: string) => ({
  type: 'player', t: Date.now(), steamId, name: 'Bench', online: true,
  dino: { class: 'Tenontosaurus', growth: 0.62, elder: false, prime: false, sex: 'F' },
  pos: { x: 0, y: 0, z: 0, yaw: 30 },
  vitals: { health: pair(800, 1000), stamina: pair(60, 100), hunger: pair(72, 100), thirst: pair(58, 100), bone: pair(100, 100) },
  injury: { fractured: false, bleeding: 0 },
});

/** The `n`th hit of a fight: two of three dealt by the player `me`, the third taken. */
export const fightHit = (n: number, me: string) => {
  const mine = n % 3 !== 2;
  return {
    type: 'damage', id: `b${n}`, t: Date.now(), amount: 5 + (n % 40), fracture: n % 17 === 0, bone: n % 7 === 0, crit: n % 5 === 0,
    source: { kind: 'player', steamId: mine ? me : '9' }, target: { kind: 'player', steamId: mine ? '9' : me },
  };
};
