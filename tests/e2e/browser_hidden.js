// The page hidden and shown again, in headless Chromium: nothing is presented while it is
// hidden, and once shown again the pictures come back at once and the pace is kept, with no
// burst to catch up. usage: node browser_hidden.js URL; prints one JSON line.
'use strict';
const { Browser, sleep } = require('./chromium.js');

async function main() {
  const [url] = process.argv.slice(2);
  const browser = await Browser.start();
  try {
    await browser.open(url);
    await browser.waitFor('window.pageCounters && window.pageCounters.passes > 0', 20);
    const sample = async () => browser.evaluate('({ ...window.pageCounters, hidden: document.hidden })');
    const { targetInfos } = await browser.send('Target.getTargets');
    const page = targetInfos.find((target) => target.type === 'page').targetId;
    // Another tab in front hides this one.
    await browser.send('Target.createTarget', { url: 'about:blank' });
    await browser.waitFor('document.hidden', 5);
    await sleep(300);  // a picture handed over as it was hidden may still be on its way
    const hidden = await sample();
    await sleep(3000);
    const stillHidden = await sample();
    await browser.send('Target.activateTarget', { targetId: page });
    const shownAt = Date.now();
    await browser.waitFor(`!document.hidden && window.pageCounters.picturesShown > ${stillHidden.picturesShown}`, 5);
    const backAfterMs = Date.now() - shownAt;
    await sleep(300);
    const shown = await sample();
    await browser.waitFor(`window.pageCounters.adapterSeconds >= ${shown.adapterSeconds + 2.5}`, 10);
    const later = await sample();
    console.log(JSON.stringify({
      wasHidden: hidden.hidden && stillHidden.hidden,
      shownWhileHidden: stillHidden.picturesShown - hidden.picturesShown,
      backAfterMs,
      rateAfter: (later.passes - shown.passes) / (later.adapterSeconds - shown.adapterSeconds),
    }));
  } finally {
    await browser.close();
  }
}

main().catch((error) => { console.error(error.message); process.exit(1); });
