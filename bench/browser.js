// The page's speed in headless Chromium, on its own counters and /proc:
// node bench/browser.js URL [SECONDS]
//   plasma: the first picture after performance.timeOrigin, CPU while it is shown;
//   trails at speed=max: iterations a second; trails display=none: run time.
// node bench/browser.js URL SECONDS against BARE_URL [ROUNDS]: plasma's renderer + GPU process
//   CPU against the bare canvas page's at the display's size and at the source's, interleaved.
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
      gpuCpu: (100 * (cpuAfter.gpu - cpuBefore.gpu)) / seconds,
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
  const [url, seconds = '10', only, bareUrl, rounds = '3'] = process.argv.slice(2);
  if (only === 'against') {
    const share = (run) => `renderer ${run.rendererCpu.toFixed(1)} % + GPU ${run.gpuCpu.toFixed(1)} % = ` +
                           `${(run.rendererCpu + run.gpuCpu).toFixed(1)} % (whole browser ${run.browserCpu.toFixed(1)} %)`;
    const pages = { page: [url, '?effect=plasma'], 'bare, display size': [bareUrl, ''], 'bare, source size': [bareUrl, '?size=source'] };
    const names = Object.keys(pages);
    const totals = Object.fromEntries(names.map((name) => [name, []]));
    for (let round = 1; round <= Number(rounds); ++round) {
      // The order turned every round, so that a drift of the machine's load falls on all.
      const order = names.map((name, i) => names[(i + round - 1) % names.length]);
      for (const name of order) {
        const run = await live(pages[name][0], pages[name][1], Number(seconds));
        totals[name].push(run.rendererCpu + run.gpuCpu);
        console.log(`  round ${round}, ${name}: ${share(run)}`);
      }
    }
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    for (const name of names.slice(1)) {
      console.log(`  page / ${name}, renderer + GPU, medians of ${rounds}: ${median(totals.page).toFixed(1)} / ` +
                  `${median(totals[name]).toFixed(1)} = ${(median(totals.page) / median(totals[name])).toFixed(2)}`);
    }
    return;
  }
  if (only === 'headless') {
    const ms = await headless(url, '?effect=trails&seed=2026&speed=max&steps=2000000&display=none');
    console.log(`  trails display=none, 2000000 iterations: ${ms.toFixed(0)} ms (${(2e6 / ms / 1000).toFixed(2)} M/s)`);
    const plasma = await headless(url, '?effect=plasma&steps=1&display=none');
    console.log(`  plasma display=none, the field and one frame: ${plasma.toFixed(0)} ms`);
    return;
  }
  const plasma = await live(url, '?effect=plasma', Number(seconds));
  console.log(`  plasma: first picture ${plasma.firstPictureMs.toFixed(0)} ms after timeOrigin; ` +
              `${plasma.rate.toFixed(3)} steps/s; CPU renderer ${plasma.rendererCpu.toFixed(1)} %, GPU ${plasma.gpuCpu.toFixed(1)} %, ` +
              `whole browser ${plasma.browserCpu.toFixed(1)} % of one core`);
  const trails = await live(url, '?effect=trails&seed=2026', Number(seconds));
  console.log(`  trails: ${trails.rate.toFixed(1)} iterations/s; CPU renderer ${trails.rendererCpu.toFixed(1)} %, GPU ${trails.gpuCpu.toFixed(1)} %, ` +
              `whole browser ${trails.browserCpu.toFixed(1)} %`);
  const max = await live(url, '?effect=trails&seed=2026&speed=max', Math.max(3, Number(seconds) / 2));
  console.log(`  trails speed=max: ${(max.rate / 1e6).toFixed(2)} M iterations/s`);
}

main().catch((error) => { console.error(error.message); process.exit(1); });
