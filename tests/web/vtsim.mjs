// The simulated camera with its settings page, and Debian's chromium to
// look at it: shared by the browser test and the page's benchmark.
//
// vtsim runs through its launcher (tools/vtsim) inside its own device
// sandbox, on a fresh device state folder, with --serve: the page is
// served on 127.0.0.1 for the whole run while the simulator reads commands
// from its standard input, which stays ours. The sandbox shares this
// machine's network, so the browser outside it reaches the page. The
// browser gets a fresh profile and none of its background connections.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const sourceDir =
  process.env.VTSIM_SOURCE || path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const buildDir = process.env.VTSIM_BUILD || path.join(sourceDir, 'build/plain');

const START_SECONDS = 60;

function chromiumPath() {
  if (process.env.VTSIM_CHROMIUM)
    return process.env.VTSIM_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    if (dir && fs.existsSync(candidate))
      return candidate;
  }
  throw new Error('no chromium on PATH (tools/setup installs it; VTSIM_CHROMIUM names another)');
}

export class Simulator {
  // waitScale: the library's waits (init's one-second pass) this many times as long.
  static async start({ waitScale = 0.01 } = {}) {
    const sim = new Simulator();
    sim.state = fs.mkdtempSync(path.join(os.tmpdir(), 'vtsim-page-'));
    sim.child = spawn(path.join(sourceDir, 'tools/vtsim'),
                      ['--build', buildDir, '--state', sim.state, '--wait-scale', String(waitScale),
                       '-q', '--serve', '--port', '0'],
                      { stdio: ['pipe', 'pipe', 'pipe'], detached: true });
    sim.out = '';
    sim.err = '';
    sim.child.stdout.setEncoding('utf8');
    sim.child.stderr.setEncoding('utf8');
    sim.child.stdout.on('data', text => { sim.out += text; sim.wake(); });
    sim.child.stderr.on('data', text => { sim.err += text; });
    sim.exited = new Promise(resolve => sim.child.on('exit', (code, signal) => resolve({ code, signal })));
    sim.waiters = [];
    const line = await sim.waitFor(/settings page at (http:\/\/127\.0\.0\.1:(\d+)\/)/, START_SECONDS);
    sim.url = line[1];
    sim.port = Number(line[2]);
    sim.marks = 0;
    return sim;
  }

  wake() {
    for (const waiter of this.waiters.splice(0))
      waiter();
  }

  // The first match of pattern in what vtsim printed after position from.
  async waitFor(pattern, seconds, from = 0) {
    const deadline = Date.now() + seconds * 1000;
    for (;;) {
      const found = this.out.slice(from).match(pattern);
      if (found)
        return found;
      if (Date.now() > deadline || this.child.exitCode !== null)
        throw new Error(`vtsim printed no ${pattern} within ${seconds} s:\n${this.out}\n${this.err}`);
      await new Promise(resolve => {
        this.waiters.push(resolve);
        setTimeout(resolve, 100);
      });
    }
  }

  // Runs shell commands and returns what they printed, once vtsim has
  // printed the mark echoed after them.
  async command(line, seconds = 20) {
    const mark = `@@vtsim-done-${++this.marks}`;
    const from = this.out.length;
    this.child.stdin.write(`${line}\necho ${mark}\n`);
    await this.waitFor(new RegExp(`^${mark}$`, 'm'), seconds, from);
    return this.out.slice(from, this.out.indexOf(mark, from));
  }

  // A file of the device's flash, as the simulator left it.
  deviceFile(devicePath) {
    return fs.readFileSync(path.join(this.state, devicePath));
  }

  // The JSON API without a browser (GET only: it carries no token).
  get(apiPath) {
    return new Promise((resolve, reject) => {
      http.get({ host: '127.0.0.1', port: this.port, path: apiPath }, response => {
        let body = '';
        response.setEncoding('utf8');
        response.on('data', chunk => { body += chunk; });
        response.on('end', () => {
          try {
            resolve(JSON.parse(body));
          } catch (error) {
            reject(new Error(`${apiPath}: ${response.statusCode} ${body}`));
          }
        });
      }).on('error', reject);
    });
  }

  // End of input ends the run: uinit, then the sandbox goes.
  async stop() {
    this.child.stdin.end();
    const timer = setTimeout(() => { try { process.kill(-this.child.pid, 'SIGTERM'); } catch {} }, 10000);
    const end = await this.exited;
    clearTimeout(timer);
    fs.rmSync(this.state, { recursive: true, force: true });
    return end;
  }
}

// Records of a scheme file: 8-byte little-endian (key, value) pairs.
export function schemeRecords(bytes) {
  const records = new Map();
  for (let at = 0; at + 8 <= bytes.length; at += 8)
    records.set(bytes.readUInt32LE(at), bytes.readInt32LE(at + 4));
  return records;
}

export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vtsim-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    // Chromium's own sandbox, except as root, where it will not start.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
    viewport: { width: 1280, height: 860 },
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return context;
}

// The page drawn in full: the style's tabs, the scheme's values, the ISP's calls.
export async function openPage(context, url) {
  const page = context.pages()[0] || await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  return page;
}
