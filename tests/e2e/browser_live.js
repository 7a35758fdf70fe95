// A live run of the page in headless Chromium: the pace of the loop on the page's own counters
// over at least 3 s of its adapter clock, then a key ends it and the closing line is read.
// usage: node browser_live.js URL [SCREENSHOT.png]; prints one JSON line.
'use strict';
const { Browser, sleep } = require('./chromium.js');

async function main() {
  const [url, screenshot] = process.argv.slice(2);
  const browser = await Browser.start();
  try {
    await browser.open(url);
    const counters = 'window.pageCounters';
    await browser.waitFor(`${counters} && ${counters}.passes > 0`, 20);
    const first = await browser.evaluate(counters);
    await browser.waitFor(`${counters}.adapterSeconds >= ${first.adapterSeconds + 3.2}`, 20);
    const last = await browser.evaluate(counters);
    const rate = (last.passes - first.passes) / (last.adapterSeconds - first.adapterSeconds);
    if (screenshot) await browser.screenshot(screenshot);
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
    console.log(JSON.stringify({ rate, notEnded, seconds: last.adapterSeconds - first.adapterSeconds, closed: after.closed,
                                 passesAfterKey: after.passes - last.passes, line,
                                 firstPictureMs: last.firstPictureMs }));
  } finally {
    await browser.close();
  }
}

main().catch((error) => { console.error(error.message); process.exit(1); });
