// Prints a screenshot of the programs (an 8-bit indexed PNG) as the page's picture hook
// writes it: base64 of the 64 000 pixel indices, then the 256 palette entries at 6 bits.
// usage: node picture_bytes.js FILE.png
'use strict';
const fs = require('fs');
const zlib = require('zlib');

const png = fs.readFileSync(process.argv[2]);
let width = 0, height = 0, palette = null;
const data = [];
for (let at = 8; at < png.length;) {
  const length = png.readUInt32BE(at);
  const type = png.toString('latin1', at + 4, at + 8);
  const body = png.subarray(at + 8, at + 8 + length);
  if (type === 'IHDR') {
    width = body.readUInt32BE(0);
    height = body.readUInt32BE(4);
    if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) throw new Error('not an 8-bit indexed, non-interlaced PNG');
  } else if (type === 'PLTE') {
    palette = body;
  } else if (type === 'IDAT') {
    data.push(body);
  }
  at += 12 + length;
}
const raw = zlib.inflateSync(Buffer.concat(data));
const pixels = Buffer.alloc(width * height);
// Undo the row filters (bytes per pixel: 1).
for (let row = 0; row < height; ++row) {
  const filter = raw[row * (width + 1)];
  for (let x = 0; x < width; ++x) {
    const value = raw[row * (width + 1) + 1 + x];
    const left = x > 0 ? pixels[row * width + x - 1] : 0;
    const up = row > 0 ? pixels[(row - 1) * width + x] : 0;
    const upLeft = x > 0 && row > 0 ? pixels[(row - 1) * width + x - 1] : 0;
    let predicted = 0;
    if (filter === 1) predicted = left;
    else if (filter === 2) predicted = up;
    else if (filter === 3) predicted = (left + up) >> 1;
    else if (filter === 4) {
      const p = left + up - upLeft;
      const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
      predicted = a <= b && a <= c ? left : b <= c ? up : upLeft;
    }
    pixels[row * width + x] = (value + predicted) & 255;
  }
}
const dac = Buffer.alloc(768);
for (let i = 0; i < 768 && i < palette.length; ++i) dac[i] = palette[i] >> 2;  // 8 bits back to the DAC's 6
process.stdout.write(Buffer.concat([pixels, dac]).toString('base64') + '\n');
