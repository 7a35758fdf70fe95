// A run that would not end by itself, in headless Chromium: a second after the page is loaded
// it must still answer, and a key (or the page being closed) ends it with the closing line.
// usage: node browser_endless.js URL key|close; prints one JSON line. Each step has a guard of
// a few seconds, so a page that never gives the browser its turn is a result, not a hang.
'use strict';
const fs = require('fs');
const { Browser, sleep } = require('./chromium.js');

// The promise's value, or what failed after seconds.
function within(promise, seconds, what) {
  let timer;
  const timeout = new Promise((resolve) => { timer = setTimeout(() => resolve({ failed: `no answer to ${what} within ${seconds} s` }), seconds * 1000); });
  return Promise.race([promise.then((value) => ({ value }), (error) => ({ failed: error.message })), timeout]).finally(() => clearTimeout(timer));
}

async function main() {
  const [url, ending] = process.argv.slice(2);
  const browser = await Browser.start();
  const result = {};
  try {
    const opened = await within(browser.open(url), 20, 'loading the page');
    if (opened.failed) throw new Error(opened.failed);
    await sleep(1000);
    const answer = await within(browser.evaluate('document.getElementById("line").hidden'), 3, 'a script in the page');
    result.answered = !answer.failed;
    if (ending === 'key') {
      result.keySent = !(await within(browser.pressKey('a', 'KeyA', 'a'), 3, 'the key')).failed;
    } else {
      // What a tab's close tells the page before it goes.
      const closing = 'window.dispatchEvent(new PageTransitionEvent("pagehide", { persisted: false }))';
      result.closeSent = !(await within(browser.evaluate(closing), 3, 'the close')).failed;
    }
    const ended = await within(browser.waitFor('!document.getElementById("line").hidden', 5), 6, 'the closing line');
    result.ended = !ended.failed;
    if (result.ended) {
      const page = await browser.evaluate(`({ state: document.body.dataset.state, line: document.getElementById('line').textContent,
                                             pictureLength: document.getElementById('picture').textContent.length })`);
      Object.assign(result, page);
    }
  } catch (error) {
    result.error = error.message;
  } finally {
    console.log(JSON.stringify(result));
    // A browser whose page never answers may not end on the first request.
    const closed = await within(browser.close(), 5, 'closing the browser');
    if (closed.failed) {
      browser.child.kill('SIGKILL');
      fs.rmSync(browser.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  }
  process.exit(0);
}

main().catch((error) => { console.error(error.message); process.exit(1); });
