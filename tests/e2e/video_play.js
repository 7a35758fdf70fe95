// Plays recordings in headless Chromium: for each file, a <video> element until it can play
// through (readyState 4), then prints its name, its duration in seconds and its size.
// usage: node video_play.js FOLDER FILE...
'use strict';
const fs = require('fs');
const path = require('path');
const { Browser } = require('./chromium.js');

(async () => {
  const [folder, ...files] = process.argv.slice(2);
  const page = path.join(folder, 'play.html');
  fs.writeFileSync(page, '<!doctype html><body></body>');
  const browser = await Browser.start();
  try {
    await browser.open(`file://${page}`);
    for (const file of files) {
      const { result } = await browser.page('Runtime.evaluate', { awaitPromise: true, returnByValue: true, expression: `new Promise((resolve) => {
        const video = document.createElement('video');
        video.muted = true;
        video.preload = 'auto';
        const report = () => resolve(video.readyState + ' ' + video.duration + ' ' + video.videoWidth + 'x' + video.videoHeight);
        video.oncanplaythrough = report;
        video.onerror = () => resolve('error ' + (video.error && video.error.code));
        setTimeout(report, 10000);
        video.src = ${JSON.stringify(file)};
        document.body.appendChild(video);
      })` });
      console.log(`${file} ${result.value}`);
    }
  } finally {
    await browser.close();
  }
})().catch((error) => { console.error(error.message); process.exit(1); });
