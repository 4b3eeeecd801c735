// The settings page in a real browser (Debian's chromium, headless) against
// the simulated camera with the shipped factory files: what a person sees
// and what their clicks and keys do to the ISP, the value store and the
// scheme files, and what axe-core finds at a phone's size and a desktop's.
// The tests run in order on one device, as one person's visit.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';

import { buildDir, launchBrowser, openPage, schemeRecords, Simulator } from './vtsim.mjs';

const SCHEME0_FILE = 'mnt/mtd/code/config_file/sensor0.cfg';
const BRIGHTNESS = 34;
// The tabs of the shipped style as the S2M module's variants leave it.
const TABS = ['Scheme', 'Image', 'Exposure', 'White balance', 'Day/night', 'IR light', 'Noise reduction', 'WDR',
              'Enhance', 'Lens', 'Lens calibration', 'Image offset', 'Video'];
const artefacts = path.join(buildDir, 'web');
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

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

// Types into a field as a person does and lets go of it.
async function type(key, text) {
  const field = page.locator(`#param-${key}`);
  await field.fill(text);
  await field.press('Enter');
}

// axe-core's findings that keep a person from using the page: the serious
// and critical ones. Run through the browser's own evaluation, which the
// page's content security policy does not govern.
async function axeFindings() {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations.filter(v => v.impact === 'serious' || v.impact === 'critical')
    .map(v => `${v.id}: ${v.nodes.slice(0, 3).map(n => n.target.join(' ')).join('; ')}`);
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

  // A choice offers what the ISP allows: the S2M stops at 42 dB.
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
  assert.equal(await page.locator('#message').textContent(),
               'Brightness = 60, set in scheme 0, not saved yet (Save writes it to /mnt/mtd/code/config_file/sensor0.cfg)');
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

test('a bad value gets its error at its control, in the shell\'s words, and leaves the value as it was', async () => {
  await tab('Day/night').click();
  // The night start hour: a number field, read as the shell's set reads it.
  for (const [typed, error] of [
    ['30', 'value 30 is outside the range of KEY_DTN_H: 0..23'],
    ['1e1', "value '1e1' is not a decimal number (the camera's texts are decimal)"],
    ['abc', "value 'abc' is neither a number nor a choice of KEY_DTN_H"],
    ['--1', "value '--1' is neither a number nor a choice of KEY_DTN_H"],
  ]) {
    await type(149, typed);
    await page.locator('#error-149', { hasText: error }).waitFor();
    assert.equal(await page.locator('#error-149').textContent(), `${error} (typed: ${JSON.stringify(typed)})`);
    assert.equal(await page.locator('#param-149').getAttribute('aria-invalid'), 'true');
    assert.equal(await page.locator('#param-149').inputValue(), '18', 'the field shows the value it has');
    assert.equal(await storedValue(149), 18);
  }
  await type(149, '19');
  await page.locator('#value-149', { hasText: /^19$/ }).waitFor();
  assert.equal(await page.locator('#error-149').textContent(), '');
  assert.equal(await page.locator('#param-149').getAttribute('aria-invalid'), null);
  await type(149, '18');
  await page.locator('#value-149', { hasText: /^18$/ }).waitFor();

  // On a phone the error stands where the control is, not out of sight.
  await page.setViewportSize({ width: 390, height: 844 });
  await page.locator('#param-152').scrollIntoViewIfNeeded();
  await type(152, '60');
  const error = page.locator('#error-152');
  await error.waitFor();
  const [field, said] = [await page.locator('#param-152').boundingBox(), await error.boundingBox()];
  assert.ok(said.y >= field.y && said.y - (field.y + field.height) < 40, JSON.stringify({ field, said }));
  assert.ok(said.y + said.height <= 844, `the error is below the screen: ${JSON.stringify(said)}`);
  await page.setViewportSize({ width: 1280, height: 860 });
});

test('the clock and the scheme on the page follow the sensor thread', async () => {
  // The tour's evening: scheme 0 ends at 18:00, scheme 1 runs from 18:00
  // to midnight with its own brightness.
  await page.locator('#mode-manual').click();
  await page.locator('#message', { hasText: 'mode manual' }).waitFor();
  await tab('Scheme').click();
  // A window's fields are held until it is applied as one.
  await type(8003, '18');
  await page.locator('#window-why', { hasText: '00:00-18:00: Apply sets it in scheme 0' }).waitFor();
  assert.equal(await page.locator('#value-8003').textContent(), '24', 'applied before Apply');
  await page.locator('#window-apply').click();
  await page.locator('#value-8003', { hasText: /^18$/ }).waitFor();
  await page.locator('#message', { hasText: "scheme 0's window is now 00:00-18:00, not saved yet" }).waitFor();
  await page.locator('#flush').click();
  await page.locator('#message', { hasText: 'scheme 0 saved' }).waitFor();
  await page.locator('#scheme-select').selectOption('1');
  await page.locator('#scheme-apply').click();
  await page.locator('#message', { hasText: 'switched to scheme 1' }).waitFor();
  assert.equal(await page.locator('#current-scheme').textContent(), '1 of 4');
  await page.locator('#param-8000').check();
  await type(8001, '18');
  await page.locator('#window-why', { hasText: '18:00-24:00: Apply sets it in scheme 1' }).waitFor();
  await page.locator('#window-apply').click();
  await page.locator('#value-8001', { hasText: /^18$/ }).waitFor();
  assert.equal(await page.locator('#value-8000').textContent(), '1', 'the switch is part of the window');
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

test('a change in the shell shows on the page at once, marked unsaved on the control and on Save', async () => {
  await tab('Image').click();
  const start = Date.now();
  await sim.command('set KEY_BRIGHTNESS 90');
  await page.locator(`#value-${BRIGHTNESS}`, { hasText: /^90$/ }).waitFor({ timeout: 1000 });
  // The time includes the shell's own answer; SettingsPageBench measures the page's share.
  assert.ok(Date.now() - start < 1000, `${Date.now() - start} ms`);
  assert.equal(await page.locator(`#param-${BRIGHTNESS}`).inputValue(), '90');
  assert.match(await page.locator(`.row[data-key="${BRIGHTNESS}"]`).getAttribute('class'), /\bunsaved\b/);
  assert.equal(await page.locator('#flush').textContent(), 'Save (1)');
  assert.match(await page.locator(`#value-${BRIGHTNESS}`).getAttribute('title'),
               /not saved to \/mnt\/mtd\/code\/config_file\/sensor1\.cfg yet/);
});

test('leaving with unsaved changes asks first, and the marks come back with the page', async () => {
  const asked = new Promise(resolve => page.once('dialog', dialog => {
    resolve(dialog.type());
    dialog.accept();
  }));
  await page.reload();
  assert.equal(await asked, 'beforeunload');
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  assert.equal(await page.locator('#flush').textContent(), 'Save (1)', 'the device still holds the change');
  await page.locator('#revert').click();
  await page.locator('#flush', { hasText: /^Save$/ }).waitFor();
  let askedAgain = false;
  page.once('dialog', dialog => { askedAgain = true; dialog.accept(); });
  await page.reload();
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  assert.equal(askedAgain, false, 'asked although nothing was unsaved');
});

test('a window edit in automatic mode never surprises: held, judged, applied as one, saved or reverted', async () => {
  await tab('Scheme').click();
  const warning = page.locator('#window-warning');
  assert.equal(await warning.isVisible(), false);
  // 19:30, scheme 1 from 18:00: a start of 20:00 would make the clock leave it.
  await type(8001, '20');
  await page.locator('#window-why', { hasText: 'in automatic mode the clock would switch from scheme 1 to scheme 4 at once' }).waitFor();
  assert.match(await page.locator('#window-why').textContent(), /20:00-24:00 does not hold 19:30/);
  assert.equal(await page.locator('#window-apply').isDisabled(), true);
  // Across midnight: the camera would refuse to save it.
  await type(8003, '6');
  await page.locator('#window-why', { hasText: 'the window 20:00-06:00 is refused (507): its start is not before its end' }).waitFor();
  await new Promise(resolve => setTimeout(resolve, 1500));
  assert.equal(await page.locator('#current-scheme').textContent(), '1 of 4', 'the clock left the scheme');
  assert.equal(await storedValue(8001), 18, 'a field reached the camera before Apply');
  // Undo gives the fields back; a window that holds the time is applied.
  await page.locator('#window-undo').click();
  assert.equal(await page.locator('#param-8003').inputValue(), '24');
  await type(8001, '19');
  await page.locator('#window-why', { hasText: '19:00-24:00: Apply sets it in scheme 1' }).waitFor();
  await page.locator('#window-apply').click();
  await page.locator('#value-8001', { hasText: /^19$/ }).waitFor();
  await warning.waitFor({ state: 'visible' });
  assert.match(await warning.textContent(), /save the window now, or choose Manual first/);
  assert.equal(await page.locator('#current-scheme').textContent(), '1 of 4');
  await page.locator('#revert').click();
  await warning.waitFor({ state: 'hidden' });
  await page.locator('#value-8001', { hasText: /^18$/ }).waitFor();
});

test('the day bar shows what is in force beside the scheme control, with the device time below it', async () => {
  const windows = await page.locator('#day-bar .window').evaluateAll(nodes => nodes.map(node => ({
    scheme: node.dataset.scheme, left: node.style.left, width: node.style.width, current: node.classList.contains('current'),
  })));
  assert.deepEqual(windows, [
    { scheme: '0', left: '0%', width: '75%', current: false },
    { scheme: '1', left: '75%', width: '25%', current: true },
  ]);
  assert.equal(await page.locator('#day-now span').evaluate(node => node.style.left), '81.25%');
  assert.match(await page.locator('#day').getAttribute('aria-label'),
               /00:00-18:00 scheme 0, 18:00-24:00 scheme 1, in force; device time 19:30/);
  // The time is marked below the bar, where it covers no scheme's number.
  const [bar, marker] = [await page.locator('#day-bar').boundingBox(), await page.locator('#day-now span').boundingBox()];
  assert.ok(marker.y >= bar.y + bar.height - 1, JSON.stringify({ bar, marker }));

  // A window set in scheme 0 and not saved counts where the clock goes, after a switch too.
  await page.locator('#mode-manual').click();
  await page.locator('#mode-manual[aria-pressed=true]').waitFor();
  await page.locator('#day-note', { hasText: 'Manual: scheme 1 stays in force' }).waitFor();
  await sim.command('scheme 0; set KEY_SCHEME_END_HOUR 12; scheme 1');
  await page.locator('#day-bar .window[data-scheme="4"]').waitFor();
  assert.deepEqual(await page.locator('#day-bar .window').evaluateAll(nodes => nodes.map(node => node.dataset.scheme)),
                   ['0', '4', '1']);
  await sim.command('scheme 0; revert; scheme 1');
  await page.locator('#day-bar .window[data-scheme="4"]').waitFor({ state: 'detached' });
  await page.locator('#mode-auto').click();
  await page.locator('#mode-auto[aria-pressed=true]').waitFor();
});

test('labels read as words, the keys\' names kept for who asks, and the lens calibration tab says what it is', async () => {
  await tab('Day/night').click();
  const label = page.locator('.row[data-key="145"] label');
  assert.equal(await label.locator('span').textContent(), 'Day to night threshold');
  assert.equal(await label.getAttribute('title'), 'KEY_DTN_THR (145)');
  assert.equal(await label.locator('small').isVisible(), false);
  await page.locator('#show-keys').check();
  assert.equal(await label.locator('small').textContent(), 'KEY_DTN_THR (145)');
  await page.locator('#show-keys').uncheck();
  await tab('Exposure').click();
  assert.deepEqual(await page.locator('#param-80 option').allTextContents(), ['Iris fixed', 'Iris DC', 'Iris P']);
  assert.equal(await page.locator('.row[data-key="50"] label span').textContent(), 'Fixed shutter');
  await tab('Lens calibration').click();
  assert.match(await page.locator('#panel-lenscal .note[data-element="Link"]').textContent(),
               /^Lens calibrate: on the camera this opens its page lens_calibration\.html, .* the simulator has none/);
});

test('a person on a keyboard: the tabs by the arrow keys, a focus that shows on every control, states not by colour alone', async () => {
  await tab('Image').click();
  await tab('Image').focus();
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Exposure');
  assert.equal(await tab('Exposure').getAttribute('aria-selected'), 'true');
  assert.equal(await page.locator('#panel-exposure').isVisible(), true);
  await page.keyboard.press('End');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Video');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Scheme', 'the arrows wrap round');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Home');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Scheme');
  // One stop for the whole list: Tab leaves it for the tab's panel.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'panel-scheme');

  // A switch reached by the keyboard shows its focus.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'param-8000');
  assert.equal(await page.locator('#param-8000 + span').evaluate(node => getComputedStyle(node).outlineStyle), 'solid');
  assert.equal(await page.locator('#param-8000').getAttribute('role'), 'switch');

  // The mode in force is pressed and marked, not only coloured.
  assert.equal(await page.locator('#mode-auto').getAttribute('aria-pressed'), 'true');
  assert.equal(await page.locator('#mode-manual').getAttribute('aria-pressed'), 'false');
  assert.match(await page.locator('#mode-auto').evaluate(node => getComputedStyle(node, '::before').content), /\u2713/);

  // The calls can be scrolled from the keyboard.
  await page.locator('#isp-scroll').focus();
  assert.equal(await page.evaluate(() => document.activeElement.id), 'isp-scroll');
});

test('axe-core finds nothing serious at a phone\'s size and at a desktop\'s', async () => {
  for (const [width, height] of [[390, 844], [1280, 860]]) {
    await page.setViewportSize({ width, height });
    for (const name of ['Scheme', 'Image', 'Day/night', 'Lens calibration']) {
      await tab(name).click();
      assert.deepEqual(await axeFindings(), [], `${width}x${height}, ${name}`);
    }
  }
});

// Every control of the toolbar and of the tab shown, scrolled into view:
// the ones that have no size or that something else covers.
function coveredControls() {
  return page.evaluate(() => {
    const shown = document.querySelector('#panels .panel:not([hidden])');
    const controls = [...document.querySelectorAll('.toolbar button, .toolbar select, #isp-toggle, #tabs button'),
                      ...shown.querySelectorAll('input, select, button')];
    const covered = [];
    for (const node of controls) {
      // What is hidden is no control to reach.
      if (node.closest('[hidden]'))
        continue;
      node.scrollIntoView({ block: 'center', inline: 'center' });
      const box = node.getBoundingClientRect();
      const atPoint = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      // A switch's box lies over its own drawing.
      const own = atPoint && (node.contains(atPoint) || atPoint.contains(node) ||
                              (node.closest('.switch') && node.closest('.switch').contains(atPoint)));
      if (box.width === 0 || box.height === 0 || !own)
        covered.push(`${node.id || node.textContent.trim()}: ${atPoint ? atPoint.outerHTML.slice(0, 80) : 'no size'}`);
    }
    window.scrollTo(0, 0);
    return covered;
  });
}

test('the page is usable from a phone to a wide screen: nothing covered, the calls under the controls when narrow', async () => {
  for (const [width, height] of [[360, 740], [390, 844], [1024, 768], [1920, 1080], [2560, 1440]]) {
    await page.setViewportSize({ width, height });
    const size = `${width}x${height}`;
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
              `${size}: the page is wider than the window`);
    for (const name of ['Image', 'Exposure', 'Scheme']) {
      await tab(name).click();
      assert.deepEqual(await coveredControls(), [], `${size}, ${name}`);
    }
    // Both boxes from one layout: a push may re-render the page between two reads.
    const [settings, calls] = await page.evaluate(() => ['.settings', '#isp'].map(selector => {
      const box = document.querySelector(selector).getBoundingClientRect();
      return { x: box.x, y: box.y, width: box.width, height: box.height };
    }));
    if (width < 1100)
      assert.ok(calls.y >= settings.y + settings.height, `${size}: the ISP calls are not under the controls: ${JSON.stringify({ settings, calls })}`);
    else
      assert.ok(calls.x >= settings.x + settings.width, `${size}: the ISP calls are not beside the controls: ${JSON.stringify({ settings, calls })}`);
    // A long name is cut and shown whole on hover.
    const cut = await page.locator('#isp-log tbody td:nth-child(6), .cut').evaluateAll(nodes => nodes
      .filter(node => node.scrollWidth > node.clientWidth + 1)
      .map(node => ({ ellipsis: getComputedStyle(node).textOverflow, whole: node.title === node.textContent })));
    assert.ok(cut.every(c => c.ellipsis === 'ellipsis' && c.whole), `${size}: ${JSON.stringify(cut)}`);
    // The content keeps a width a person can read on a wide screen.
    const settings_ = await page.locator('.settings').boundingBox();
    assert.ok(settings_.width <= 1300, `${size}: the controls are ${settings_.width} px wide`);
    if ([390, 1024, 1920].includes(width)) {
      await tab('Image').click();
      await page.screenshot({ path: path.join(artefacts, `settings-page-${size}.png`), fullPage: width < 1100 });
    }
  }
  // The calls fold away and come back.
  await page.locator('#isp-toggle').click();
  assert.equal(await page.locator('#isp-scroll').isVisible(), false);
  await page.locator('#isp-toggle').click();
  assert.equal(await page.locator('#isp-scroll').isVisible(), true);
  await page.setViewportSize({ width: 1280, height: 860 });
});
