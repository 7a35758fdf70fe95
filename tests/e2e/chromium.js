// Drives headless Chromium over its DevTools protocol on a pipe (--remote-debugging-pipe):
// open a page, evaluate in it, type a key, take a screenshot. Used by the browser tests and benches.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// The flags every run takes: a fresh profile, nothing fetched, no sandbox only as root.
function chromiumFlags(profile) {
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  return flags;
}

// Chromium's own account of why it stopped: its fatal lines, else its last line.
function chromiumReason(stderr) {
  const lines = stderr.split('\n').filter((line) => line.trim() !== '');
  const fatal = lines.filter((line) => /:FATAL:|No usable sandbox/.test(line));
  return (fatal.length ? fatal : lines.slice(-1)).join('\n') || '(nothing on its standard error)';
}

class Browser {
  // Starts Chromium with a page of width x height.
  static async start(width = 960, height = 760) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'chromium-'));
    const child = spawn('chromium', [...chromiumFlags(profile), '--remote-debugging-pipe',
                                     `--window-size=${width},${height}`, 'about:blank'],
                        { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => { stderr += chunk.toString(); });
    // A Chromium that cannot start says why on its standard error: that line, not a stack trace.
    let started = false;
    child.once('exit', (code, signal) => {
      if (started) return;
      process.stderr.write(`chromium did not start (${signal || `exit ${code}`}): ${chromiumReason(stderr)}\n`);
      process.exit(1);
    });
    child.once('error', (error) => {
      process.stderr.write(`chromium did not start: ${error.message}\n`);
      process.exit(1);
    });
    // A pipe that breaks as it exits is told by the exit above.
    child.stdio[3].on('error', () => {});
    const browser = new Browser(child, profile);
    const { targetInfos } = await browser.send('Target.getTargets');
    const page = targetInfos.find((target) => target.type === 'page');
    const { sessionId } = await browser.send('Target.attachToTarget', { targetId: page.targetId, flatten: true });
    browser.session = sessionId;
    await browser.send('Page.enable', {}, sessionId);
    started = true;
    child.stderr.resume();
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.events = [];
    let pending = '';
    child.stdio[4].on('data', (chunk) => {
      pending += chunk.toString();
      let end;
      while ((end = pending.indexOf('\0')) >= 0) {
        const message = JSON.parse(pending.slice(0, end));
        pending = pending.slice(end + 1);
        const reply = this.waiting.get(message.id);
        if (reply) {
          this.waiting.delete(message.id);
          if (message.error) reply.reject(new Error(JSON.stringify(message.error)));
          else reply.resolve(message.result);
        } else if (message.method) {
          this.events.push(message.method);
        }
      }
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.child.stdio[3].write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }

  // Sends a command to the page.
  page(method, params = {}) { return this.send(method, params, this.session); }

  // Loads the address and waits for its load event.
  async open(url) {
    const loaded = this.events.length;
    await this.page('Page.navigate', { url });
    while (!this.events.slice(loaded).includes('Page.loadEventFired')) await sleep(20);
  }

  // The value of a JavaScript expression in the page.
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.page('Runtime.evaluate', { expression, returnByValue: true });
    if (exceptionDetails) throw new Error(exceptionDetails.text);
    return result.value;
  }

  // Waits until the expression is true in the page, or throws after seconds.
  async waitFor(expression, seconds) {
    const end = Date.now() + seconds * 1000;
    while (!(await this.evaluate(expression))) {
      if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
      await sleep(20);
    }
  }

  // One key pressed and released, as a person types it.
  // modifiers: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift.
  async pressKey(key, code, text, modifiers = 0) {
    await this.page('Input.dispatchKeyEvent', { type: 'keyDown', key, code, text, modifiers });
    await this.page('Input.dispatchKeyEvent', { type: 'keyUp', key, code, modifiers });
  }

  async screenshot(file) {
    const { data } = await this.page('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }

  // CPU seconds so far (user + system, from /proc) of this browser's renderers, its GPU process
  // and all its processes.
  cpuSeconds() {
    const processes = new Map();
    for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
      try {
        const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
        const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
        processes.set(Number(pid), { parent: Number(fields[1]), seconds: (Number(fields[11]) + Number(fields[12])) / 100,
                                     renderer: command.includes('--type=renderer'),
                                     gpu: command.includes('--type=gpu-process') });
      } catch (error) { /* gone */ }
    }
    const ours = (pid) => {
      for (let at = pid; at > 1; at = processes.get(at)?.parent ?? 0) if (at === this.child.pid) return true;
      return false;
    };
    let renderers = 0, gpu = 0, all = 0;
    for (const [pid, process] of processes) {
      if (!ours(pid)) continue;
      all += process.seconds;
      if (process.renderer) renderers += process.seconds;
      if (process.gpu) gpu += process.seconds;
    }
    return { renderers, gpu, all };
  }

  async close() {
    this.child.kill();
    await new Promise((resolve) => this.child.once('exit', resolve));
    // Its helper processes may still be writing the profile for a moment.
    try { fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }); } catch (error) { }
  }
}

function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

module.exports = { Browser, chromiumFlags, chromiumReason, sleep };
