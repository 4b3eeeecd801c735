// The settings page of the simulated camera: the tabs and controls the
// adapted style describes, the current scheme's values, the scheme and
// mode, and the simulated ISP's recent calls. Every change goes through
// the JSON API of the server that served this page.
'use strict';

const token = document.querySelector('meta[name="vtsim-token"]').content;

// How often the clock, the scheme and the ISP's calls are looked at.
const POLL_MS = 500;
// Rows of the ISP call panel.
const LOG_ROWS = 100;

const state = {
  tabs: [],
  controls: new Map(),  // key -> {control, row, input, value}
  values: new Map(),  // key -> the current scheme's value
  status: null,
  ispSeen: 0,
};

async function api(method, path, body) {
  const options = { method, headers: {} };
  if (method !== 'GET') {
    options.headers['Content-Type'] = 'application/json';
    options.headers['X-Vtsim-Token'] = token;
    options.body = JSON.stringify(body || {});
  }
  const response = await fetch(path, options);
  const answer = await response.json().catch(() => ({ error: `answer ${response.status} is not JSON` }));
  if (!response.ok)
    throw new Error(answer.error || `refused (${response.status})`);
  return answer;
}

function element(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (value === undefined || value === null || value === false)
      continue;
    if (name === 'text')
      node.textContent = value;
    else
      node.setAttribute(name, value === true ? '' : value);
  }
  for (const child of children)
    if (child)
      node.append(child);
  return node;
}

// The style names its texts by IDS_ ids (the language texts are the
// camera application's): IDS_TAB_WHITE_BALANCE reads "White balance".
const ACRONYMS = new Set(['NR', 'WDR', 'HLC', 'BLC', 'IR', 'DN', 'WB', 'PTZ', 'AE', 'DC', 'FPS', 'R', 'B', 'H', 'V']);
function readable(ids) {
  if (!ids || !ids.startsWith('IDS_'))
    return ids || '';
  let words = ids.slice(4).split('_').filter(w => w);
  if (words.length > 1 && words[0] === 'TAB')
    words = words.slice(1);
  return words.map((word, i) => {
    if (ACRONYMS.has(word) || /\d/.test(word))
      return word;
    const lower = word.toLowerCase();
    return i === 0 ? lower[0].toUpperCase() + lower.slice(1) : lower;
  }).join(' ');
}

let messageTimer = null;
function say(text, kind) {
  const line = document.getElementById('message');
  line.textContent = text;
  line.className = kind || '';
  clearTimeout(messageTimer);
  if (kind === 'info')
    messageTimer = setTimeout(() => { line.textContent = ''; line.className = ''; }, 4000);
}

function itemName(control, value) {
  const item = (control.items || []).find(i => i.value === value);
  return item ? readable(item.name) : null;
}

function valueText(control, value) {
  if (value === undefined)
    return '';
  const name = itemName(control, value);
  return name ? `${value} (${name})` : String(value);
}

// The stored number beside a control; a choice's name is in its title.
function showStored(entry, value) {
  entry.value.textContent = value === undefined ? '' : String(value);
  entry.value.title = valueText(entry.control, value);
}

function isToggle(control) {
  const values = (control.items || []).map(i => i.value).sort();
  return control.type === 'switch' && values.length === 2 && values[0] === 0 && values[1] === 1;
}

// The control a parameter's type names, wired to send its changes.
function inputFor(control) {
  const id = `param-${control.key}`;
  const send = value => setParameter(control, value);
  if (control.type === 'button') {
    // A push button: pressed (1), then released (0), so that the scheme
    // keeps no pressed state and the next press reaches the ISP again.
    const button = element('button', { id, type: 'button', text: readable(control.name) });
    button.addEventListener('click', async () => {
      if (await send(1))
        await send(0);
    });
    return button;
  }
  if (isToggle(control)) {
    const box = element('input', { id, type: 'checkbox', role: 'switch' });
    box.addEventListener('change', () => send(box.checked ? 1 : 0));
    return element('span', { class: 'switch' }, box, element('span'));
  }
  if (control.items) {
    const select = element('select', { id });
    for (const item of control.items)
      select.append(element('option', { value: item.value, text: readable(item.name) }));
    select.addEventListener('change', () => send(Number(select.value)));
    return select;
  }
  if (control.type === 'slider' || control.type === 'offset') {
    const range = element('input', { id, type: 'range', min: control.min, max: control.max, step: 1 });
    const shown = element('output', { for: id });
    range.addEventListener('input', () => { shown.textContent = range.value; });
    range.addEventListener('change', () => send(Number(range.value)));
    return element('span', { class: 'control-pair' }, range, shown);
  }
  const number = element('input', { id, type: 'number', min: control.min, max: control.max, step: 1 });
  number.addEventListener('change', () => {
    if (number.value.trim() === '' || !Number.isInteger(Number(number.value)))
      return say(`${readable(control.name)}: ${JSON.stringify(number.value)} is not a whole number`, 'error');
    send(Number(number.value));
  });
  return number;
}

function rowFor(control) {
  if (control.key === undefined) {
    const attrs = control.attributes || {};
    const extra = Object.values(attrs).join(', ');
    return element('p', { class: 'note', 'data-element': control.element },
                   `${readable(control.name)}${extra ? ` (${extra})` : ''}`);
  }
  if (control.type === 'hidden')
    return null;
  const input = inputFor(control);
  const label = element('label', { for: `param-${control.key}` },
                        readable(control.name),
                        element('small', { text: `${control.keyName || 'key'} · ${control.key}` }));
  const value = element('span', { class: 'value', id: `value-${control.key}` });
  const row = element('div', { class: 'row', 'data-key': control.key, 'data-type': control.type },
                      label, element('div', { class: 'control' }, input), value);
  state.controls.set(control.key, { control, row, input, value });
  return row;
}

function renderTabs() {
  const nav = document.getElementById('tabs');
  const panels = document.getElementById('panels');
  nav.replaceChildren();
  panels.replaceChildren();
  state.controls.clear();
  state.tabs.forEach((tab, index) => {
    const button = element('button', { type: 'button', role: 'tab', id: `tab-${tab.key}`,
                                        'aria-controls': `panel-${tab.key}`, text: readable(tab.name) });
    const panel = element('div', { class: 'panel', role: 'tabpanel', id: `panel-${tab.key}`,
                                   'aria-labelledby': `tab-${tab.key}` });
    for (const control of tab.controls) {
      const row = rowFor(control);
      if (row)
        panel.append(row);
    }
    button.addEventListener('click', () => showTab(index));
    nav.append(button);
    panels.append(panel);
  });
  showTab(0);
}

function showTab(index) {
  document.querySelectorAll('#tabs button').forEach((button, i) => {
    button.setAttribute('aria-selected', String(i === index));
  });
  document.querySelectorAll('#panels .panel').forEach((panel, i) => { panel.hidden = i !== index; });
}

// An offset moves between the present values of its limit keys.
function applyLimits(entry) {
  const limits = entry.control.limitKeys;
  if (!limits)
    return;
  const range = entry.row.querySelector('input[type=range]');
  for (const side of ['min', 'max', 'step'])
    if (state.values.has(limits[side]))
      range[side] = state.values.get(limits[side]);
}

function showValue(key) {
  const entry = state.controls.get(key);
  if (!entry)
    return;
  const value = state.values.get(key);
  showStored(entry, value);
  entry.row.classList.remove('failed');
  if (value === undefined || entry.control.type === 'button')
    return;
  applyLimits(entry);
  const box = entry.row.querySelector('input[type=checkbox]');
  const range = entry.row.querySelector('input[type=range]');
  const field = entry.row.querySelector('select, input[type=number]');
  if (box)
    box.checked = value === 1;
  if (range) {
    range.value = value;
    entry.row.querySelector('output').textContent = value;
  }
  if (field)
    field.value = value;
}

// Changes and reads of the values run one after the other: a read that
// began before a change must not show its old values after it.
let queue = Promise.resolve();
function serial(work) {
  const run = queue.then(work, work);
  queue = run.catch(() => {});
  return run;
}

async function readParameters() {
  const answer = await api('GET', '/api/parameters');
  state.values = new Map(answer.parameters.map(p => [p.key, p.value]));
  for (const key of state.controls.keys())
    showValue(key);
}

function loadParameters() {
  return serial(readParameters);
}

function setParameter(control, value) {
  return serial(() => sendParameter(control, value));
}

async function sendParameter(control, value) {
  const entry = state.controls.get(control.key);
  const name = readable(control.name);
  entry.row.classList.add('busy');
  let answer;
  try {
    answer = await api('POST', '/api/parameter', { key: control.key, value });
  } catch (error) {
    entry.row.classList.remove('busy');
    // The control shows the stored value again, the row what went wrong.
    showValue(control.key);
    entry.row.classList.add('failed');
    say(`${name}: ${error.message}`, 'error');
    return false;
  }
  entry.row.classList.remove('busy');
  if (answer.stored)
    state.values.set(control.key, value);
  showValue(control.key);
  if (control.type !== 'button')
    say(answer.stored ? `${name} = ${valueText(control, value)}, stored in scheme ${answer.scheme}`
                      : `${name} = ${valueText(control, value)}, applied; the factory default scheme stores nothing`,
        'info');
  await pollIsp();
  return true;
}

function schemeName(scheme) {
  if (!state.status)
    return String(scheme);
  if (scheme === state.status.schemeSum)
    return `${scheme} (factory default)`;
  return scheme < 0 ? 'none' : String(scheme);
}

function showStatus(status) {
  const before = state.status;
  state.status = status;
  document.getElementById('device-time').textContent = status.deviceTime;
  document.getElementById('device-time').title = status.clock;
  document.getElementById('current-scheme').textContent = `${schemeName(status.scheme)} of ${status.schemeSum}`;
  document.getElementById('current-mode').textContent = status.mode === 1 ? 'automatic' : 'manual';
  document.getElementById('sensor-status').textContent = status.running ? `running, type ${status.sensorType}` : 'not initialised';
  document.getElementById('mode-auto').classList.toggle('active', status.mode === 1);
  document.getElementById('mode-manual').classList.toggle('active', status.mode !== 1);
  const select = document.getElementById('scheme-select');
  if (select.options.length !== status.schemeSum + 1) {
    select.replaceChildren();
    for (let s = 0; s <= status.schemeSum; ++s)
      select.append(element('option', { value: s, text: s === status.schemeSum ? `${s} (factory default)` : `${s}` }));
    select.value = status.scheme;
  }
  if (before && before.scheme !== status.scheme && document.activeElement !== select)
    select.value = status.scheme;
  if (before && before.scheme !== status.scheme)
    document.getElementById('last-switch').textContent =
      `scheme ${schemeName(before.scheme)} → ${schemeName(status.scheme)} at ${status.deviceTime.slice(11)}`;
  return !before || before.scheme !== status.scheme;
}

// True when the scheme is another than at the last look.
async function readStatus() {
  return showStatus(await api('GET', '/api/status'));
}

function callRow(call, fresh) {
  const row = element('tr', { class: `${fresh ? 'fresh' : ''} ${call.result === 0 ? '' : 'refused'}`.trim(),
                              'data-seq': call.seq });
  for (const text of [call.seq, call.cmd, call.name, call.option, call.sent, call.answer, call.result])
    row.append(element('td', { text: String(text), title: String(text) }));
  setTimeout(() => row.classList.remove('fresh'), 1500);
  return row;
}

let ispBusy = null;
function pollIsp() {
  // One look at a time: a change's own look and the timer's must not both
  // add the same calls.
  ispBusy = (ispBusy || Promise.resolve()).catch(() => {}).then(async () => {
    const answer = await api('GET', `/api/isp/log?since=${state.ispSeen}`);
    const body = document.querySelector('#isp-log tbody');
    // The calls before the page was drawn are history, not news.
    for (const call of answer.calls)
      body.prepend(callRow(call, state.ispSeen > 0));
    while (body.rows.length > LOG_ROWS)
      body.deleteRow(body.rows.length - 1);
    state.ispSeen = answer.total;
    document.getElementById('isp-total').textContent = `(${answer.total} so far)`;
  });
  return ispBusy;
}

function operation(label, run) {
  return serial(async () => {
    try {
      say(await run(), 'info');
    } catch (error) {
      say(`${label}: ${error.message}`, 'error');
    }
  });
}

function wireToolbar() {
  document.getElementById('flush').addEventListener('click', () => operation('Save', async () => {
    const answer = await api('POST', '/api/flush');
    return answer.file ? `scheme ${answer.scheme} saved to ${answer.file}`
                       : `scheme ${schemeName(answer.scheme)} has no file: nothing saved`;
  }));
  document.getElementById('revert').addEventListener('click', () => operation('Revert', async () => {
    const answer = await api('POST', '/api/revert');
    await readParameters();
    return answer.file ? `scheme ${answer.scheme} reverted to ${answer.file}`
                       : `scheme ${schemeName(answer.scheme)} has no file: nothing to revert`;
  }));
  document.getElementById('reset').addEventListener('click', () => {
    if (!window.confirm('Back to the factory settings? Every saved scheme is written afresh.'))
      return;
    operation('Factory reset', async () => {
      const answer = await api('POST', '/api/reset');
      await readStatus();
      await readParameters();
      return `factory reset: scheme ${answer.scheme}, mode ${answer.mode === 1 ? 'automatic' : 'manual'}`;
    });
  });
  document.getElementById('scheme-apply').addEventListener('click', () => operation('Scheme', async () => {
    const scheme = Number(document.getElementById('scheme-select').value);
    const answer = await api('POST', '/api/scheme', { scheme });
    await readStatus();
    await readParameters();
    return `switched to scheme ${schemeName(answer.scheme)}`;
  }));
  for (const [id, mode] of [['mode-auto', 1], ['mode-manual', 0]])
    document.getElementById(id).addEventListener('click', () => operation('Mode', async () => {
      const answer = await api('POST', '/api/mode', { mode });
      await readStatus();
      return `mode ${answer.mode === 1 ? 'automatic: the clock selects the scheme' : 'manual'}`;
    }));
}

async function poll() {
  try {
    if (await readStatus())
      await loadParameters();
    await pollIsp();
  } catch (error) {
    say(`the simulator does not answer: ${error.message}`, 'error');
  }
  setTimeout(poll, POLL_MS);
}

async function start() {
  wireToolbar();
  try {
    const [style, status, version] = await Promise.all([
      api('GET', '/api/style'), api('GET', '/api/status'), api('GET', '/api/version')]);
    document.getElementById('version').textContent = version.version;
    state.tabs = style.tabs;
    showStatus(status);
    renderTabs();
    await readParameters();
    await pollIsp();
    document.documentElement.dataset.ready = 'true';
    performance.mark('vtsim-ready');
  } catch (error) {
    say(`the page could not be drawn: ${error.message}`, 'error');
    return;
  }
  setTimeout(poll, POLL_MS);
}

start();
