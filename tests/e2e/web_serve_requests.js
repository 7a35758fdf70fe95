// The page's server (scripts/web_serve.js) against requests it must refuse: each gets its
// status, and the server answers the next good request as before.
// usage: node web_serve_requests.js; prints "N passed, M failed" and exits 1 on a failure.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const server = path.join(__dirname, '..', '..', 'scripts', 'web_serve.js');
const page = '<!doctype html><title>served</title>\n';

// Request target, expected status.
const cases = [
  ['/', 200],
  ['/index.html', 200],
  ['/missing.js', 404],
  ['/%E0%A4%A', 400],        // a broken %-escape
  ['/%E0%A4', 400],          // an escape that is not UTF-8
  ['/a%00b', 400],           // a NUL in the file name
  ['/..%2f..%2fetc%2fpasswd', 404],
  ['/../../etc/passwd', 404],
  ['/%2e%2e/%2e%2e/etc/passwd', 404],
  ['/' + 'a'.repeat(5000), 404],
  ['/' + 'a/'.repeat(3000) + 'b', 404],
  ['http://[/', 400],        // an absolute target that is no address
];

// The status and body of one GET.
function get(port, target) {
  return new Promise((resolve, reject) => {
    const request = http.get({ host: '127.0.0.1', port, path: target, agent: false }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    });
    request.setTimeout(5000, () => request.destroy(new Error('no answer within 5 s')));
    request.on('error', reject);
  });
}

// Starts the server on a free port of 127.0.0.1 and resolves with it and its port.
function startServer(folder) {
  const child = spawn(process.execPath, [server, folder, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = out.match(/^http:\/\/127\.0\.0\.1:(\d+)\/\n/);
      if (match) resolve({ child, port: Number(match[1]) });
    });
    child.once('exit', (code) => reject(new Error(`the server ended (${code}) before it printed its address`)));
  });
}

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'web-serve-'));
  fs.writeFileSync(path.join(folder, 'index.html'), page);
  let passed = 0, failed = 0;
  const expect = (name, actual, expected) => {
    if (actual === expected) { ++passed; return; }
    ++failed;
    console.error(`FAIL: ${name}: got ${actual}, expected ${expected}`);
  };
  const { child, port } = await startServer(folder);
  let exitCode = null;
  child.once('exit', (code, signal) => { exitCode = code ?? signal; });
  try {
    for (const [target, status] of cases) {
      const shown = target.length > 40 ? target.slice(0, 40) + '...' : target;
      const answer = await get(port, target).catch((error) => ({ status: error.message }));
      expect(`'${shown}'`, answer.status, status);
      const next = await get(port, '/').catch((error) => ({ status: error.message }));
      expect(`after '${shown}': the next request`, next.status, 200);
      expect(`after '${shown}': the page`, next.body, page);
    }
    expect('the server still runs', exitCode, null);
  } finally {
    if (exitCode === null) {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      process.kill(child.pid, 'SIGTERM');
      await ended;
    }
    fs.rmSync(folder, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => { console.error(error.message); process.exit(1); });
