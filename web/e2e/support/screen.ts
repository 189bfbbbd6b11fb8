// Pixels of the X display as a player sees them: a window through xwd, or the whole screen through
// the server's own image of it (tools/screen-grab; xwd composes a screen of several depths window
// by window and ignores shapes); written out as PNG for a look.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { crc32, deflateSync } from 'node:zlib';
import { buildTool } from './fake-service';

export interface Capture {
  width: number;
  height: number;
  // Red, green and blue of the pixel at (x, y).
  rgb(x: number, y: number): [number, number, number];
}

/** The whole screen, as the X server shows it. */
let grabber = '';
const grab = (args: string[]) => {
  grabber ||= path.join(buildTool('screen-grab'), 'screen-grab');
  return execFileSync(grabber, args, { maxBuffer: 64 << 20 });
};

/** A few pixels of the screen, as the X server shows them: quick enough to poll. */
export function screenPixels(points: { x: number; y: number }[]): [number, number, number][] {
  const text = grab(points.flatMap((p) => [String(p.x), String(p.y)])).toString('ascii');
  return text.trim().split('\n').map((line) => line.split(' ').map(Number) as [number, number, number]);
}

/** The whole screen, as the X server shows it. */
export function captureScreen(): Capture {
  const data = grab([]);
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(data.toString('latin1', 0, 32))!;
  const width = Number(header[1]);
  const start = header[0].length;
  return {
    width,
    height: Number(header[2]),
    rgb(px, py) {
      const at = start + (py * width + px) * 3;
      return [data[at], data[at + 1], data[at + 2]];
    },
  };
}

/** A window's pixels through xwd (ZPixmap, 24 or 32 bits per pixel). */
export function capture(window: string): Capture {
  const data = execFileSync('xwd', ['-id', window, '-silent'], { maxBuffer: 64 << 20 });
  const u32 = (at: number) => data.readUInt32BE(at);
  const headerSize = u32(0);
  const width = u32(16);
  const height = u32(20);
  const lsbFirst = u32(28) === 0;
  const bitsPerPixel = u32(44);
  const bytesPerLine = u32(48);
  const colours = u32(76);
  const start = headerSize + colours * 12;
  const step = bitsPerPixel / 8;
  return {
    width,
    height,
    rgb(px, py) {
      const at = start + py * bytesPerLine + px * step;
      const b = [data[at], data[at + 1], data[at + 2]];
      return lsbFirst ? [b[2], b[1], b[0]] : [b[0], b[1], b[2]];
    },
  };
}

function chunk(type: string, body: Buffer): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])) >>> 0, 0);
  return Buffer.concat([head, body, crc]);
}

/** Writes a capture as an 8-bit RGB PNG. */
export function writePng(path: string, c: Capture): void {
  const rows = Buffer.alloc((c.width * 3 + 1) * c.height);
  for (let y = 0; y < c.height; y++) {
    const at = y * (c.width * 3 + 1);
    for (let x = 0; x < c.width; x++) rows.set(c.rgb(x, y), at + 1 + x * 3);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(c.width, 0);
  header.writeUInt32BE(c.height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  writeFileSync(path, Buffer.concat([signature, chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]));
}
