// The settings page in Debian's chromium against the same work through the
// simulator's command line, in interleaved pairs on one simulated camera:
//
//   load to first full render: a fresh navigation to the page until it has
//     drawn every tab with the current scheme's values and the ISP's calls,
//     against the commands that read the same (style, status, version,
//     all, isp log 100) on vtsim's standard input;
//   setting round trip: a slider let go at a new brightness until the ISP
//     call panel shows the call, against set KEY_BRIGHTNESS and isp log 1;
//   a change in the shell: set KEY_BRIGHTNESS typed into vtsim until an
//     open page shows the new value, against the same until the shell has
//     answered it (the page is told by the device's change, not a poll).
//
// The two sides run alternately (page, shell, shell, page, ...), so both
// see the same state of the machine. Prints, per pair, the median of each
// side, the ratio of the medians and the spread of the single ratios, in
// the columns of tools/bench ("code" is the page, "floor" the shell).
//
//   node bench/web/SettingsPageBench.mjs [--repetitions=N] [--pairs=REGEX] [--summary=FILE]
//
// tools/bench runs it after the benchmark programs, with their options
// (those of Google Benchmark mean nothing here and are let pass).

import fs from 'node:fs';

import { launchBrowser, openPage, Simulator } from '../../tests/web/vtsim.mjs';

const options = Object.fromEntries(process.argv.slice(2).map(arg => {
  const [name, value] = arg.replace(/^--/, '').split('=');
  return [name, value ?? ''];
}));
const repetitions = Number(options.repetitions || 20);
const unknown = Object.keys(options).filter(name => !['repetitions', 'pairs', 'summary'].includes(name) &&
                                                    !name.startsWith('benchmark_'));
if (!Number.isInteger(repetitions) || repetitions < 1 || unknown.length) {
  console.error('usage: SettingsPageBench.mjs [--repetitions=N] [--pairs=REGEX] [--summary=FILE]');
  process.exit(2);
}
const chosen = new RegExp(options.pairs || '');

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function timeText(seconds) {
  for (const [scale, unit] of [[1e9, 'ns'], [1e6, 'us'], [1e3, 'ms'], [1, 's']]) {
    const value = seconds * scale;
    if (Math.abs(value) < 999.5 || unit === 's')
      return `${value.toFixed(Math.abs(value) < 9.995 ? 2 : Math.abs(value) < 99.95 ? 1 : 0)} ${unit}`;
  }
  return '';
}

function row(name, code, floor, ratio, spread, limit, extra) {
  return `${name.padEnd(40)} ${code.padStart(10)} ${floor.padStart(10)} ${ratio.padStart(7)} ${spread.padStart(15)} ` +
         `${limit.padStart(10)}${extra ? `  ${extra}` : ''}`;
}
const HEADER = row('pair (median of each side)', 'code', 'floor', 'ratio', 'min-max ratio', 'limit');

async function seconds(work) {
  const start = process.hrtime.bigint();
  await work();
  return Number(process.hrtime.bigint() - start) / 1e9;
}

const sim = await Simulator.start({ waitScale: 1 });
const browser = await launchBrowser();
let page = await openPage(browser, sim.url);
const lines = [];
try {
  let brightness = 40;
  // The page's sides are timed by the browser itself (performance.now):
  // from the start of the navigation, and from the control's change, to
  // the moment the page has drawn what was asked for.
  const pairs = [
    {
      name: 'settings page: load to first full render',
      prepare: async () => {},
      page: async () => {
        page = await openPage(browser, sim.url);
        return page.evaluate(() => performance.getEntriesByName('vtsim-ready')[0].startTime / 1000);
      },
      shell: () => seconds(() => sim.command('style; status; version; all; isp log 100')),
    },
    {
      name: 'settings page: brightness to ISP call row',
      prepare: () => page.locator('#tab-image').click(),
      page: () => {
        const value = brightness = brightness === 40 ? 41 : 40;
        return page.evaluate(async to => {
          const range = document.getElementById('param-34');
          const rows = document.querySelector('#isp-log tbody');
          const shown = () => rows.rows[0]?.cells[1].textContent === '34' &&
                              rows.rows[0]?.cells[4].textContent === String(to);
          const seen = new Promise(resolve => {
            const observer = new MutationObserver(() => {
              if (shown()) {
                observer.disconnect();
                resolve();
              }
            });
            observer.observe(rows, { childList: true });
          });
          const start = performance.now();
          range.value = String(to);
          range.dispatchEvent(new Event('change', { bubbles: true }));
          await seen;
          return (performance.now() - start) / 1000;
        }, value);
      },
      shell: () => seconds(async () => {
        const value = brightness = brightness === 40 ? 41 : 40;
        const out = await sim.command(`set KEY_BRIGHTNESS ${value}; isp log 1`);
        if (!new RegExp(`\\b34 +KEY_BRIGHTNESS +SET +${value}\\b`).test(out))
          throw new Error(`the shell's ISP log lacks the call:\n${out}`);
      }),
    },
    {
      name: 'settings page: shell change to open page',
      prepare: () => page.locator('#tab-image').click(),
      page: async () => {
        const value = brightness = brightness === 40 ? 41 : 40;
        // The page watches before the shell is told, so that nothing is missed.
        await page.evaluate(to => {
          const shown = document.getElementById('value-34');
          window.vtsimSeen = new Promise(resolve => {
            const observer = new MutationObserver(() => {
              if (shown.textContent === String(to)) {
                observer.disconnect();
                resolve();
              }
            });
            observer.observe(shown, { childList: true, characterData: true, subtree: true });
          });
        }, value);
        return seconds(async () => {
          sim.child.stdin.write(`set KEY_BRIGHTNESS ${value}\n`);
          await page.evaluate(() => window.vtsimSeen);
        });
      },
      shell: () => {
        const value = brightness = brightness === 40 ? 41 : 40;
        const from = sim.out.length;
        return seconds(async () => {
          sim.child.stdin.write(`set KEY_BRIGHTNESS ${value}\n`);
          await sim.waitFor(new RegExp(`KEY_BRIGHTNESS \\(34\\) = ${value}\\b`), 20, from);
        });
      },
    },
  ];
  console.log(HEADER);
  for (const pair of pairs.filter(p => chosen.test(p.name))) {
    // One of each first, unmeasured: the browser's and the shell's first runs warm up.
    await pair.prepare();
    await pair.page();
    await pair.shell();
    const samples = [];
    for (let i = 0; i < repetitions; ++i) {
      const first = i % 2 === 0;
      const a = first ? await pair.page() : await pair.shell();
      const b = first ? await pair.shell() : await pair.page();
      samples.push(first ? { page: a, shell: b } : { page: b, shell: a });
    }
    const code = median(samples.map(s => s.page));
    const floor = median(samples.map(s => s.shell));
    const ratios = samples.map(s => s.page / s.shell);
    const line = row(pair.name, timeText(code), timeText(floor), `${(code / floor).toFixed(2)}x`,
                     `${Math.min(...ratios).toFixed(2)}x-${Math.max(...ratios).toFixed(2)}x`, '-',
                     `repetitions=${repetitions}`);
    console.log(line);
    lines.push(line);
  }
} finally {
  await browser.close();
  await sim.stop();
}
if (options.summary) {
  const empty = !fs.existsSync(options.summary) || fs.statSync(options.summary).size === 0;
  fs.appendFileSync(options.summary, `${empty ? `${HEADER}\n` : ''}${lines.join('\n')}\n`);
}
