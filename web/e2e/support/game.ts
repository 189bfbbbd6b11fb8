// The stand-in game (a small X client whose executable carries the game's name) and the X tools
// the end-to-end tests drive the display with.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
export const gameName = 'TheIsleClient-Win64-Shipping.exe';

/** Runs an X tool (xdotool, xwininfo) and gives its trimmed output. */
export const x = (command: string, ...args: string[]) => execFileSync(command, args, { encoding: 'utf8' }).trim();

/** The stand-in game, built with CMake (once per build folder) unless ORVANE_FAKE_GAME names one. */
export function fakeGameBinary(): string {
  if (process.env.ORVANE_FAKE_GAME) return process.env.ORVANE_FAKE_GAME;
  const build = path.join(repo, 'build/fake-game');
  execFileSync('cmake', ['-S', path.join(repo, 'tools/fake-game'), '-B', build], { stdio: 'ignore' });
  execFileSync('cmake', ['--build', build], { stdio: 'ignore' });
  return path.join(build, gameName);
}

/** Starts the game in a process group of its own; resolves once its window is mapped. */
export function startGame(geometry: string): Promise<{ child: ChildProcess; window: string }> {
  const child = spawn(fakeGameBinary(), ['--geometry', geometry], { stdio: ['pipe', 'pipe', 'inherit'], detached: true });
  return new Promise((resolve, reject) => {
    createInterface({ input: child.stdout! }).on('line', (line) => {
      if (line.startsWith('ready ')) resolve({ child, window: line.split(' ')[1] });
    });
    child.once('exit', (code) => reject(new Error(`the stand-in game ended with ${code} before its window showed`)));
  });
}

/** A window's place on the screen, its size, and whether it is mapped and viewable. */
export function windowAt(id: string): { x: number; y: number; width: number; height: number; viewable: boolean } {
  const info = x('xwininfo', '-id', id);
  const field = (name: string) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)![1]);
  return {
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
    viewable: /Map State: IsViewable/.test(info),
  };
}
