// The page as an app, in headless Chromium: installable, holding the screen's wake lock only
// while pictures are shown in front, and after one visit loading with its server stopped.
// usage: node browser_app.js WEB_FOLDER; serves the folder itself; prints one JSON line.
'use strict';
const { spawn } = require('child_process');
const path = require('path');
const { Browser, sleep } = require('./chromium.js');

// Serves the folder with the project's server; resolves to its address and the process.
function serve(folder) {
  const server = spawn('node', [path.join(__dirname, '../../scripts/web_serve.js'), folder, '0'],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.stdout.once('data', (chunk) => resolve({ url: chunk.toString().split('\n')[0], server }));
    server.once('exit', () => reject(new Error('the server did not start')));
  });
}

// Waits as browser.waitFor does; false when the wait ran out, so that every step is reported.
async function reached(browser, expression, seconds) {
  try {
    await browser.waitFor(expression, seconds);
    return true;
  } catch (error) {
    return false;
  }
}

async function main() {
  const [folder] = process.argv.slice(2);
  const { url, server } = await serve(folder);
  const result = {};
  const browser = await Browser.start();
  try {
    const page = `${url}?effect=plasma`;
    await browser.open(page);
    const counters = 'window.pageCounters';
    result.drawn = await reached(browser, `${counters} && ${counters}.picturesDrawn > 0`, 20);
    await reached(browser, `${counters}.wakeLock !== 'none'`, 5);
    result.lockShown = await browser.evaluate(`${counters}.wakeLock`);

    const { installabilityErrors } = await browser.page('Page.getInstallabilityErrors');
    result.installErrors = installabilityErrors.map((error) => error.errorId).join(',');
    const manifest = await browser.page('Page.getAppManifest');
    result.manifestErrors = manifest.errors.map((error) => error.message).join(',');

    // Another tab in front hides the page; the browser lets the lock go, and it is asked for
    // again when the page is in front again.
    const { targetInfos } = await browser.send('Target.getTargets');
    const pageTarget = targetInfos.find((target) => target.type === 'page').targetId;
    await browser.send('Target.createTarget', { url: 'about:blank' });
    result.hidden = await reached(browser, 'document.hidden', 5);
    await reached(browser, `${counters}.wakeLock !== 'held'`, 5);
    result.lockHidden = await browser.evaluate(`${counters}.wakeLock`);
    await browser.send('Target.activateTarget', { targetId: pageTarget });
    result.shownAgain = await reached(browser, '!document.hidden', 5);
    await reached(browser, `${counters}.wakeLock === 'held'`, 5);
    result.lockShownAgain = await browser.evaluate(`${counters}.wakeLock`);
    // A key ends the run (typed into the page: the protocol's keys may reach the other tab's
    // widget after the switch of tabs in headless Chromium).
    await browser.evaluate(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }))`);
    result.closed = await reached(browser, `${counters}.closed`, 10);
    await reached(browser, `${counters}.wakeLock !== 'held'`, 5);
    result.lockEnded = await browser.evaluate(`${counters}.wakeLock`);

    // The service worker has taken the page, its files cached, before the server stops.
    result.controlled = await reached(browser, 'navigator.serviceWorker.controller !== null', 20);
    server.kill();
    await new Promise((resolve) => server.once('exit', resolve));
    await browser.open(page);
    await reached(browser, `${counters} && ${counters}.picturesDrawn > 10`, 20);
    // The picture is on the canvas: the pictures drawn, and the pixels of the canvas that are not black.
    result.offlineDrawn = await browser.evaluate(`${counters}.picturesDrawn`);
    result.offlineLitPixels = await browser.evaluate(`(() => {
      const canvas = document.getElementById('screen');
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let lit = 0;
      for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 0) ++lit;
      return lit;
    })()`);
    result.offlineState = await browser.evaluate('document.body.dataset.state || ""');
    await browser.open(url);
    result.offlineChooser = await browser.evaluate(`!document.getElementById('chooser').hidden`);
  } catch (error) {
    result.error = error.message;
  } finally {
    await browser.close();
    server.kill();
  }
  console.log(JSON.stringify(result));
}

main().catch((error) => { console.error(error.message); process.exit(1); });
