// A live run of the page in headless Chromium: the pace of the loop on the page's own counters
// over at least 3 s of its adapter clock, then a key ends it and the closing line is read.
// usage: node browser_live.js URL [SCREENSHOT.png]; prints one JSON line.
'use strict';
const { Browser, sleep } = require('./chromium.js');

async function main() {
  const [url, screenshot] = process.argv.slice(2);
  // An odd size, so that the smooth step of the sharp filter blends.
  const browser = await Browser.start(971, 733);
  try {
    await browser.open(url);
    const counters = 'window.pageCounters';
    await browser.waitFor(`${counters} && ${counters}.passes > 0`, 20);
    const first = await browser.evaluate(counters);
    await browser.waitFor(`${counters}.adapterSeconds >= ${first.adapterSeconds + 3.2}`, 20);
    const last = await browser.evaluate(counters);
    const rate = (last.passes - first.passes) / (last.adapterSeconds - first.adapterSeconds);
    if (screenshot) await browser.screenshot(screenshot);
    // What the drawing of changed boxes left on the canvas equals the whole picture painted
    // again: the largest difference of a channel, where a box missed would leave a whole step of
    // the ramp, and a blend at a box's edge painted from one side alone a part of one.
    const redrawDifference = await browser.evaluate(`(() => {
      const canvas = document.getElementById('screen');
      const context = canvas.getContext('2d');
      const before = context.getImageData(0, 0, canvas.width, canvas.height).data;
      window.pageRedraw();
      const after = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let largest = 0;
      for (let i = 0; i < before.length; ++i) largest = Math.max(largest, Math.abs(before[i] - after[i]));
      return largest;
    })()`);
    // Neither a modifier alone nor the full-screen keys are keystrokes.
    await browser.pressKey('Shift', 'ShiftLeft', undefined, 8);
    await browser.pressKey('Enter', 'Enter', '\r', 1);
    await browser.pressKey('F11', 'F11');
    await sleep(300);
    const notEnded = !(await browser.evaluate(`${counters}.closed`));
    await browser.pressKey('a', 'KeyA', 'a');
    await browser.waitFor(`!document.getElementById('line').hidden`, 10);
    await sleep(100);
    const after = await browser.evaluate(counters);
    const line = await browser.evaluate(`document.getElementById('line').textContent`);
    console.log(JSON.stringify({ rate, notEnded, redrawDifference, seconds: last.adapterSeconds - first.adapterSeconds, closed: after.closed,
                                 passesAfterKey: after.passes - last.passes, line,
                                 firstPictureMs: last.firstPictureMs }));
  } finally {
    await browser.close();
  }
}

main().catch((error) => { console.error(error.message); process.exit(1); });
