// The page's WebGL drawing against its 2D canvas drawing: under a software renderer the page
// chooses the 2D canvas; asked for WebGL, it draws the same final picture of a display=none run
// (the sharp filter, the only one such a run takes), at an odd size so that the smooth step
// blends. usage: node browser_webgl.js URL [PREFIX]; prints one JSON line. With PREFIX, the 2D
// canvas's RGBA bytes go to PREFIX.canvas and the picture hook, decoded, to PREFIX.picture.
'use strict';
const fs = require('fs');
const { Browser } = require('./chromium.js');

// The canvas's RGBA bytes, top row first, as base64, and how the page drew.
const readCanvas = `(() => {
  const canvas = document.getElementById('screen');
  const { width, height } = canvas;
  let rgba;
  if (window.pageCounters.drawing === 'webgl') {
    const gl = canvas.getContext('webgl');
    window.pageRedraw();  // read back in the task that draws, before the buffer is presented
    const upward = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, upward);
    rgba = new Uint8Array(upward.length);
    for (let y = 0; y < height; ++y) rgba.set(upward.subarray((height - 1 - y) * width * 4, (height - y) * width * 4), y * width * 4);
  } else {
    rgba = canvas.getContext('2d').getImageData(0, 0, width, height).data;
  }
  let text = '';
  for (let i = 0; i < rgba.length; i += 0x8000) text += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
  return { drawing: window.pageCounters.drawing, renderer: window.pageCounters.renderer, width, height, rgba: btoa(text),
           picture: document.getElementById('picture').textContent };
})()`;

async function draw(url, webgl) {
  const browser = await Browser.start(971, 733);
  try {
    if (webgl) await browser.page('Page.addScriptToEvaluateOnNewDocument', { source: "window.pageDrawing = 'webgl';" });
    await browser.open(url);
    await browser.waitFor('window.pageCounters && window.pageCounters.endedMs !== null && window.pageCounters.picturesDrawn > 0', 30);
    return await browser.evaluate(readCanvas);
  } finally {
    await browser.close();
  }
}

async function main() {
  const [url, prefix] = process.argv.slice(2);
  const query = '?effect=plasma&steps=3&display=none';
  const flat = await draw(url + query, false);
  const gl = await draw(url + query, true);
  const a = Buffer.from(flat.rgba, 'base64'), b = Buffer.from(gl.rgba, 'base64');
  if (prefix) {
    fs.writeFileSync(`${prefix}.canvas`, a);
    fs.writeFileSync(`${prefix}.picture`, Buffer.from(flat.picture, 'base64'));
  }
  // largest: the largest difference of a channel; apart: the pixels more than 2 apart in a channel.
  let largest = 0, apart = 0, lit = 0;
  for (let i = 0; i < a.length; i += 4) {
    let pixel = 0;
    for (let c = 0; c < 3; ++c) pixel = Math.max(pixel, Math.abs(a[i + c] - b[i + c]));
    largest = Math.max(largest, pixel);
    if (pixel > 2) ++apart;
    if (b[i] + b[i + 1] + b[i + 2] > 0) ++lit;
  }
  const result = { renderer: flat.renderer, chosen: flat.drawing, asked: gl.drawing, width: flat.width, height: flat.height,
                   sameSize: flat.width === gl.width && flat.height === gl.height,
                   pixels: a.length / 4, lit, largest, apart };
  console.log(JSON.stringify(result));
}

main().catch((error) => { console.error(error.message); process.exit(1); });
