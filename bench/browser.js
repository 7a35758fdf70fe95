// The page's speed in headless Chromium, on its own counters and /proc:
// node bench/browser.js URL [SECONDS]
//   plasma: the first picture after performance.timeOrigin, CPU while it is shown;
//   trails at speed=max: iterations a second; trails display=none: run time.
// node bench/browser.js URL SECONDS against BARE_URL [ROUNDS [NAME=URL...]]: plasma's renderer +
//   GPU process CPU against the bare canvas page's at the display's size and at the source's,
//   interleaved, medians and ranges (and any other pages named, such as an older build's);
//   'together' in place of 'against': the pages of a round all at once, each in its own browser.
'use strict';
const { Browser, sleep } = require('../tests/e2e/chromium.js');

// A browser showing the page, its program running.
async function opened(url) {
  const browser = await Browser.start();
  try {
    await browser.open(url);
    await browser.waitFor('window.pageCounters && window.pageCounters.passes > 0', 30);
    return browser;
  } catch (error) {
    await browser.close();
    throw error;
  }
}

// The pages' pace and their browsers' CPU (% of one core) over the same seconds, past the start-up.
async function measure(browsers, seconds) {
  await sleep(1000);
  const counters = () => Promise.all(browsers.map((browser) => browser.evaluate('window.pageCounters')));
  const first = await counters();
  const cpuBefore = browsers.map((browser) => browser.cpuSeconds());
  await sleep(seconds * 1000);
  const cpuAfter = browsers.map((browser) => browser.cpuSeconds());
  const last = await counters();
  const canvases = await Promise.all(browsers.map((browser) => browser.evaluate(`(() => { const c = document.querySelector('canvas');
      return c.width + ' x ' + c.height + ' in ' + c.clientWidth + ' x ' + c.clientHeight + ' CSS px'; })()`)));
  const share = (i, part) => (100 * (cpuAfter[i][part] - cpuBefore[i][part])) / seconds;
  return browsers.map((_, i) => ({
    canvas: canvases[i],
    firstPictureMs: last[i].firstPictureMs,
    rate: (last[i].passes - first[i].passes) / (last[i].adapterSeconds - first[i].adapterSeconds),
    rendererCpu: share(i, 'renderers'),
    gpuCpu: share(i, 'gpu'),
    browserCpu: share(i, 'all'),
  }));
}

async function live(url, query, seconds) {
  const browser = await opened(url + query);
  try {
    return (await measure([browser], seconds))[0];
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

// The median and the range of some figures.
function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length / 2;
  const median = sorted.length % 2 ? sorted[Math.floor(middle)] : (sorted[middle - 1] + sorted[middle]) / 2;
  return { median, low: sorted[0], high: sorted[sorted.length - 1] };
}
const shown = (figures, digits = 1) => `${figures.median.toFixed(digits)} (${figures.low.toFixed(digits)}-${figures.high.toFixed(digits)})`;

// Plasma's renderer + GPU process CPU in the page against the bare canvas page, the pages
// interleaved, their order turned each round so that a drift of the machine's load falls on all;
// extra pages (NAME=URL, a query included) are measured beside them, e.g. an older build.
// together: all the pages at once in each round, each in its own browser, so that the machine's
// load falls on all alike.
async function against(url, seconds, bareUrl, rounds, extra, together) {
  // The page's nearest filter enlarges as the bare page does; sharp adds a smooth step.
  const pages = { page: url + '?effect=plasma', 'page, nearest': url + '?effect=plasma&filter=nearest',
                  'bare, display size': bareUrl, 'bare, source size': bareUrl + '?size=source' };
  for (const named of extra) pages[named.slice(0, named.indexOf('='))] = named.slice(named.indexOf('=') + 1);
  const names = Object.keys(pages);
  const runs = Object.fromEntries(names.map((name) => [name, []]));
  const note = (round, name, run) => {
    runs[name].push(run);
    console.log(`  round ${round + 1}, ${name}: renderer ${run.rendererCpu.toFixed(1)} % + GPU ${run.gpuCpu.toFixed(1)} % = ` +
                `${(run.rendererCpu + run.gpuCpu).toFixed(1)} % (whole browser ${run.browserCpu.toFixed(1)} %; canvas ${run.canvas})`);
  };
  for (let round = 0; round < rounds; ++round) {
    if (together) {
      const browsers = await Promise.all(names.map((name) => opened(pages[name])));
      try {
        (await measure(browsers, seconds)).forEach((run, i) => note(round, names[i], run));
      } finally {
        await Promise.all(browsers.map((browser) => browser.close()));
      }
      continue;
    }
    for (const name of names.map((_, i) => names[(i + round) % names.length])) note(round, name, await live(pages[name], '', seconds));
  }
  const both = (run) => run.rendererCpu + run.gpuCpu;
  console.log(`Medians of ${rounds} rounds of ${seconds} s (lowest-highest), % of one core:`);
  for (const name of names) {
    const of = (part) => shown(spread(runs[name].map(part)));
    console.log(`  ${name}: renderer ${of((run) => run.rendererCpu)} + GPU ${of((run) => run.gpuCpu)} = ${of(both)}`);
  }
  // Each round's ratio takes the two pages measured side by side in time.
  const pairs = names.filter((name) => name !== 'page').map((name) => ['page', name]);
  for (const bare of ['bare, display size', 'bare, source size']) pairs.push(['page, nearest', bare]);
  // An extra page against the older build's at the same query (EXTRA with OLD in browser.sh).
  for (const name of names) if (name.endsWith(' before') && name !== 'page before' && runs[name.slice(0, -7)]) pairs.push([name.slice(0, -7), name]);
  for (const [page, name] of pairs) {
    const ratios = spread(runs[page].map((run, round) => both(run) / both(runs[name][round])));
    const medians = spread(runs[page].map(both)).median / spread(runs[name].map(both)).median;
    console.log(`  ${page} / ${name}, renderer + GPU: ratio of the medians ${medians.toFixed(2)}; ` +
                `rounds' ratios ${shown(ratios, 2)}`);
  }
}

async function main() {
  const [url, seconds = '10', only, bareUrl, rounds = '6', ...extra] = process.argv.slice(2);
  if (only === 'against' || only === 'together') {
    await against(url, Number(seconds), bareUrl, Number(rounds), extra, only === 'together');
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
