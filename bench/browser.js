// The page's speed in headless Chromium, on its own counters and /proc:
// node bench/browser.js URL [SECONDS]
//   plasma: the first picture after performance.timeOrigin, CPU while it is shown;
//   trails at speed=max: iterations a second; trails display=none: run time.
'use strict';
const { Browser, sleep } = require('../tests/e2e/chromium.js');

async function live(url, query, seconds) {
  const browser = await Browser.start();
  try {
    await browser.open(url + query);
    await browser.waitFor('window.pageCounters && window.pageCounters.passes > 0', 30);
    await sleep(1000);  // past the start-up
    const first = await browser.evaluate('window.pageCounters');
    const cpuBefore = browser.cpuSeconds();
    await sleep(seconds * 1000);
    const cpuAfter = browser.cpuSeconds();
    const last = await browser.evaluate('window.pageCounters');
    return {
      firstPictureMs: last.firstPictureMs,
      rate: (last.passes - first.passes) / (last.adapterSeconds - first.adapterSeconds),
      rendererCpu: (100 * (cpuAfter.renderers - cpuBefore.renderers)) / seconds,
      browserCpu: (100 * (cpuAfter.all - cpuBefore.all)) / seconds,
    };
  } finally {
    await browser.close();
  }
}

async function headless(url, query) {
  const browser = await Browser.start();
  try {
    await browser.open(url + query);
    await browser.waitFor('window.pageCounters && window.pageCounters.endedMs !== null', 120);
    const counters = await browser.evaluate('window.pageCounters');
    return counters.endedMs - counters.startedMs;
  } finally {
    await browser.close();
  }
}

async function main() {
  const [url, seconds = '10', only] = process.argv.slice(2);
  if (only === 'headless') {
    const ms = await headless(url, '?effect=trails&seed=2026&speed=max&steps=2000000&display=none');
    console.log(`  trails display=none, 2000000 iterations: ${ms.toFixed(0)} ms (${(2e6 / ms / 1000).toFixed(2)} M/s)`);
    const plasma = await headless(url, '?effect=plasma&steps=1&display=none');
    console.log(`  plasma display=none, the field and one frame: ${plasma.toFixed(0)} ms`);
    return;
  }
  const plasma = await live(url, '?effect=plasma', Number(seconds));
  console.log(`  plasma: first picture ${plasma.firstPictureMs.toFixed(0)} ms after timeOrigin; ` +
              `${plasma.rate.toFixed(3)} steps/s; CPU renderer ${plasma.rendererCpu.toFixed(1)} %, ` +
              `whole browser ${plasma.browserCpu.toFixed(1)} % of one core`);
  const trails = await live(url, '?effect=trails&seed=2026', Number(seconds));
  console.log(`  trails: ${trails.rate.toFixed(1)} iterations/s; CPU renderer ${trails.rendererCpu.toFixed(1)} %, ` +
              `whole browser ${trails.browserCpu.toFixed(1)} %`);
  const max = await live(url, '?effect=trails&seed=2026&speed=max', Math.max(3, Number(seconds) / 2));
  console.log(`  trails speed=max: ${(max.rate / 1e6).toFixed(2)} M iterations/s`);
}

main().catch((error) => { console.error(error.message); process.exit(1); });
