// The settings page in a real browser (Debian's chromium, headless) against
// the simulated camera with the shipped factory files: what a person sees
// and what their clicks do to the ISP, the value store and the scheme files.
// The tests run in order on one device, as one person's visit.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { buildDir, launchBrowser, openPage, schemeRecords, Simulator } from './vtsim.mjs';

const SCHEME0_FILE = 'mnt/mtd/code/config_file/sensor0.cfg';
const BRIGHTNESS = 34;
// The tabs of the shipped style as the IMX327 module's variants leave it.
const TABS = ['Scheme', 'Image', 'Exposure', 'White balance', 'Day night', 'IR light', 'Noise reduction', 'WDR',
              'Enhance', 'Lens', 'Lens calibration', 'Image offset', 'Video'];
const artefacts = path.join(buildDir, 'web');

let sim;
let browser;
let page;

// The ISP call the panel shows for a command and what was sent.
function ispRow(cmd, option, sent) {
  return page.locator('#isp-log tbody tr').filter({
    has: page.locator(`td:nth-child(2):text-is("${cmd}")`),
  }).filter({ has: page.locator(`td:nth-child(4):text-is("${option}")`) })
    .filter({ has: page.locator(`td:nth-child(5):text-is("${sent}")`) });
}

function tab(name) {
  return page.getByRole('tab', { name, exact: true });
}

// What a slider does when it is let go at a value.
async function slide(key, value) {
  await page.locator(`#param-${key}`).evaluate((range, to) => {
    range.value = String(to);
    range.dispatchEvent(new Event('input', { bubbles: true }));
    range.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);
}

async function storedValue(key) {
  const answer = await sim.get('/api/parameters');
  return answer.parameters.find(p => p.key === key).value;
}

before(async () => {
  fs.mkdirSync(artefacts, { recursive: true });
  sim = await Simulator.start();
  // A fixed noon: the screenshot shows the same time on every run.
  await sim.command('clock fix 2026-12-21 12:00:00');
  browser = await launchBrowser();
  page = await openPage(browser, sim.url);
});

after(async () => {
  await page?.screenshot({ path: path.join(artefacts, 'settings-page-end.png') });
  await browser?.close();
  const end = await sim?.stop();
  assert.deepEqual(end, { code: 0, signal: null }, `vtsim ended badly:\n${sim?.err}`);
});

test('the page shows every tab of the shipped style and the factory brightness', async () => {
  assert.deepEqual(await page.locator('#tabs button').allTextContents(), TABS);
  await tab('Image').click();
  const brightness = page.locator(`#param-${BRIGHTNESS}`);
  assert.equal(await brightness.getAttribute('type'), 'range');
  assert.equal(await brightness.getAttribute('min'), '0');
  assert.equal(await brightness.getAttribute('max'), '100');
  assert.equal(await brightness.inputValue(), '50');
  assert.equal(await page.locator(`#value-${BRIGHTNESS}`).textContent(), '50');
  assert.equal(await page.locator('#device-time').textContent(), '2026-12-21 12:00:00');
  assert.equal(await page.locator('#current-scheme').textContent(), '0 of 4');
  await page.screenshot({ path: path.join(artefacts, 'settings-page.png') });
  if (process.env.VTSIM_SCREENSHOT)
    fs.copyFileSync(path.join(artefacts, 'settings-page.png'), process.env.VTSIM_SCREENSHOT);

  // A choice offers what the ISP allows: the IMX327 stops at 42 dB.
  await tab('Exposure').click();
  assert.deepEqual(await page.locator('#param-65 option').allTextContents(),
                   ['12dB', '18dB', '24dB', '30dB', '36dB', '42dB']);
  assert.equal(await page.locator('#param-65').inputValue(), '36');
});

test('a change of brightness reaches the ISP call log and the value store', async () => {
  await tab('Image').click();
  await slide(BRIGHTNESS, 60);
  const row = ispRow(BRIGHTNESS, 'SET', '60');
  await row.waitFor();
  assert.equal(await row.locator('td:nth-child(3)').textContent(), 'KEY_BRIGHTNESS');
  assert.equal(await row.locator('td:nth-child(7)').textContent(), '0');
  assert.equal(await storedValue(BRIGHTNESS), 60);
  assert.equal(await page.locator(`#value-${BRIGHTNESS}`).textContent(), '60');
  assert.match(await page.locator('#message').textContent(), /stored in scheme 0/);
});

test('flush writes the scheme file', async () => {
  assert.equal(schemeRecords(sim.deviceFile(SCHEME0_FILE)).get(BRIGHTNESS), 50, 'not saved before');
  await page.locator('#flush').click();
  await page.locator('#message', { hasText: 'scheme 0 saved to /mnt/mtd/code/config_file/sensor0.cfg' }).waitFor();
  assert.equal(schemeRecords(sim.deviceFile(SCHEME0_FILE)).get(BRIGHTNESS), 60);
});

test('a POST without the token is refused, from the page itself and from another site', async () => {
  const answer = await page.evaluate(async () => {
    const response = await fetch('/api/parameter', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"key":34,"value":99}',
    });
    return { status: response.status, body: await response.json() };
  });
  assert.equal(answer.status, 403);
  assert.match(answer.body.error, /X-Vtsim-Token/);

  // Another site open in the same browser posts a form to the camera.
  const evil = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'text/html');
    response.end(`<form method="POST" action="${sim.url}api/parameter" enctype="text/plain">
      <input name='{"key":34,"value":99,"x":"' value='"}'></form>
      <script>document.forms[0].submit()</script>`);
  });
  await new Promise(resolve => evil.listen(0, '127.0.0.1', resolve));
  const other = await browser.newPage();
  try {
    const refused = other.waitForResponse(response => response.url().endsWith('/api/parameter'));
    await other.goto(`http://127.0.0.1:${evil.address().port}/`);
    assert.equal((await refused).status(), 403);
  } finally {
    await other.close();
    evil.close();
  }
  assert.equal(await storedValue(BRIGHTNESS), 60);
  const log = await sim.get('/api/isp/log?since=0');
  assert.ok(!log.calls.some(call => call.cmd === BRIGHTNESS && call.sent === '99'), 'a refused value reached the ISP');
});

test('a bad value gets its error and leaves the value as it was', async () => {
  await tab('Scheme').click();
  const startHour = page.locator('#param-8001');
  await startHour.fill('30');
  await startHour.press('Enter');
  await page.locator('#message.error').waitFor();
  assert.equal(await page.locator('#message').textContent(),
               'Scheme start hour: value 30 is outside the range of KEY_SCHEME_START_HOUR: 0..23');
  assert.equal(await startHour.inputValue(), '0');
  assert.equal(await storedValue(8001), 0);
});

test('the clock and the scheme on the page follow the sensor thread', async () => {
  // The tour's evening: scheme 0 ends at 18:00, scheme 1 runs from 18:00
  // to midnight with its own brightness.
  await page.locator('#mode-manual').click();
  await page.locator('#message', { hasText: 'mode manual' }).waitFor();
  await tab('Scheme').click();
  await page.locator('#param-8003').fill('18');
  await page.locator('#param-8003').press('Enter');
  await page.locator('#value-8003', { hasText: /^18$/ }).waitFor();
  await page.locator('#flush').click();
  await page.locator('#message', { hasText: 'scheme 0 saved' }).waitFor();
  await page.locator('#scheme-select').selectOption('1');
  await page.locator('#scheme-apply').click();
  await page.locator('#message', { hasText: 'switched to scheme 1' }).waitFor();
  assert.equal(await page.locator('#current-scheme').textContent(), '1 of 4');
  await page.locator('#param-8000').check();
  await page.locator('#value-8000', { hasText: /^1$/ }).waitFor();
  await page.locator('#param-8001').fill('18');
  await page.locator('#param-8001').press('Enter');
  await page.locator('#value-8001', { hasText: /^18$/ }).waitFor();
  await page.locator('#flush').click();
  await page.locator('#message', { hasText: 'scheme 1 saved' }).waitFor();
  await page.locator('#mode-auto').click();
  await page.locator('#current-scheme', { hasText: '0 of 4' }).waitFor();

  await sim.command('clock fix 2026-12-21 19:30:00');
  await page.locator('#device-time', { hasText: '2026-12-21 19:30:00' }).waitFor();
  await page.locator('#current-scheme', { hasText: '1 of 4' }).waitFor();
  assert.match(await page.locator('#last-switch').textContent(), /scheme 0 → 1 at 19:30/);
  await tab('Image').click();
  await page.locator(`#value-${BRIGHTNESS}`, { hasText: /^50$/ }).waitFor();
  assert.equal(await page.locator(`#param-${BRIGHTNESS}`).inputValue(), '50', "scheme 1's own brightness");
});
