// Loads the page in headless Chromium with a virtual time budget and prints what it ended
// with, one per line: its state (running, ended, refused), its line, and the #picture hook's text.
// usage: node browser_dump.js URL [BUDGET_MS [TIMEOUT_S]]; fails when Chromium has not returned
// by the timeout (60 s unless given).
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromiumFlags, chromiumReason } = require('./chromium.js');

const [url, budget = '20000', timeout = '60'] = process.argv.slice(2);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'chromium-'));
try {
  let dom;
  try {
    dom = execFileSync('chromium', [...chromiumFlags(profile), `--virtual-time-budget=${budget}`, '--dump-dom', url],
                       { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 1 << 24, timeout: Number(timeout) * 1000 });
  } catch (error) {
    // Chromium's own line says why it failed, not Node's stack.
    const how = error.signal || (error.status === null ? error.code : `exit ${error.status}`);
    process.stderr.write(`chromium failed (${how}): ${chromiumReason(String(error.stderr || ''))}\n`);
    process.exitCode = 1;
    return;
  }
  const text = (pattern) => {
    const match = dom.match(pattern);
    if (!match) return null;
    return match[1].replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'")
      .replace(/&amp;/g, '&');
  };
  console.log(text(/<body[^>]*data-state="([^"]*)"/) || '');
  console.log(text(/<p id="line"[^>]*>([^<]*)<\/p>/) || '');
  console.log(text(/<pre id="picture"[^>]*>([^<]*)<\/pre>/) || '');
} finally {
  // After a timeout its helper processes may still be writing the profile for a moment.
  fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
