// The settings page of the simulated camera: the tabs and controls the
// adapted style describes, the current scheme's values and which of them
// its file does not hold yet, the scheme and mode with the day's windows,
// and the simulated ISP's recent calls. Every change goes through the JSON
// API of the server that served this page; what changes elsewhere (the
// shell, another tab, the clock) the server pushes (/api/events).
'use strict';

const token = document.querySelector('meta[name="vtsim-token"]').content;

// Rows of the ISP call panel.
const LOG_ROWS = 100;
// The keys of a scheme's time window: the clock judges them at once.
const WINDOW_KEYS = [8000, 8001, 8002, 8003, 8004];

const state = {
  tabs: [],
  controls: new Map(),  // key -> {control, row, input, value}
  values: new Map(),  // key -> the current scheme's value
  unsaved: new Set(),  // keys whose value the scheme's file does not hold
  file: null,  // the current scheme's file, null for the default scheme
  status: null,
  schemes: null,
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

// Text that may be cut: shown whole on hover.
function cutText(tag, text, attributes) {
  return element(tag, { ...(attributes || {}), class: `cut ${(attributes || {}).class || ''}`.trim(), title: text, text });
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

function itemLabel(control, value) {
  const item = (control.items || []).find(i => i.value === value);
  return item ? item.label : null;
}

function valueText(control, value) {
  if (value === undefined)
    return '';
  const label = itemLabel(control, value);
  return label ? `${value} (${label})` : String(value);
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
    const button = cutText('button', control.label, { id, type: 'button' });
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
      select.append(element('option', { value: item.value, text: item.label, title: item.label }));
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
      return say(`${control.label}: ${JSON.stringify(number.value)} is not a whole number`, 'error');
    send(Number(number.value));
  });
  return number;
}

function rowFor(control) {
  if (control.key === undefined) {
    const extra = Object.values(control.attributes || {}).join(', ');
    return element('p', { class: 'note', 'data-element': control.element },
                   `${control.label}${extra ? ` (${extra})` : ''}`);
  }
  if (control.type === 'hidden')
    return null;
  const input = inputFor(control);
  const keyText = `${control.keyName || 'key'} · ${control.key}`;
  const label = element('label', { for: `param-${control.key}` },
                        cutText('span', control.label), cutText('small', keyText));
  const value = element('span', { class: 'value cut', id: `value-${control.key}` });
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
                                        'aria-controls': `panel-${tab.key}`, text: tab.label });
    const panel = element('div', { class: 'panel', role: 'tabpanel', id: `panel-${tab.key}`,
                                   'aria-labelledby': `tab-${tab.key}` });
    if (tab.controls.some(c => WINDOW_KEYS.includes(c.key)))
      panel.append(element('p', { id: 'window-warning', class: 'warning', hidden: true, role: 'note' }));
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

// force: also the control being worked on, which otherwise keeps what
// the person is typing or dragging.
function showValue(key, force) {
  const entry = state.controls.get(key);
  if (!entry)
    return;
  const value = state.values.get(key);
  entry.value.textContent = value === undefined ? '' : String(value);
  const unsaved = state.unsaved.has(key);
  entry.row.classList.toggle('unsaved', unsaved);
  entry.value.title = `${valueText(entry.control, value)}${unsaved ? `: not saved to ${state.file} yet` : ''}`;
  entry.row.classList.remove('failed');
  if (value === undefined || entry.control.type === 'button')
    return;
  applyLimits(entry);
  const box = entry.row.querySelector('input[type=checkbox]');
  const range = entry.row.querySelector('input[type=range]');
  const field = entry.row.querySelector('select, input[type=number]');
  const free = control => force || document.activeElement !== control;
  if (box)
    box.checked = value === 1;
  if (range && free(range)) {
    range.value = value;
    entry.row.querySelector('output').textContent = value;
  }
  if (field && free(field))
    field.value = value;
}

function unsavedCount() {
  return state.unsaved.size;
}

function showUnsaved() {
  const flush = document.getElementById('flush');
  const count = unsavedCount();
  flush.textContent = count ? `Save (${count})` : 'Save';
  flush.classList.toggle('pending', count > 0);
  flush.title = count ? `flush: ${count} values of scheme ${state.status?.scheme} are not in ${state.file} yet`
                      : 'flush: save the current scheme to its file';
  showWindowWarning();
}

// An edited window in automatic mode: the clock may leave the scheme
// before it is saved, and the edit stays behind in memory.
function windowAtRisk() {
  return state.status?.mode === 1 && WINDOW_KEYS.some(key => state.unsaved.has(key));
}

function showWindowWarning() {
  const warning = document.getElementById('window-warning');
  if (!warning)
    return;
  warning.hidden = !windowAtRisk();
  warning.textContent = 'Automatic mode: the clock may switch away from this scheme before you save; ' +
                        'save the window now, or choose Manual first.';
}

function showParameters(answer) {
  state.values = new Map(answer.parameters.map(p => [p.key, p.value]));
  state.unsaved = new Set(answer.unsaved || []);
  state.file = answer.file;
  for (const key of state.controls.keys())
    showValue(key);
  showUnsaved();
}

// Changes run one after the other, in the order they were made.
let queue = Promise.resolve();
function serial(work) {
  const run = queue.then(work, work);
  queue = run.catch(() => {});
  return run;
}

async function readParameters() {
  showParameters(await api('GET', '/api/parameters'));
}

function setParameter(control, value) {
  return serial(() => sendParameter(control, value));
}

async function sendParameter(control, value) {
  const entry = state.controls.get(control.key);
  entry.row.classList.add('busy');
  let answer;
  try {
    answer = await api('POST', '/api/parameter', { key: control.key, value });
  } catch (error) {
    entry.row.classList.remove('busy');
    // The control shows the stored value again, the row what went wrong.
    showValue(control.key, true);
    entry.row.classList.add('failed');
    say(`${control.label}: ${error.message}`, 'error');
    return false;
  }
  entry.row.classList.remove('busy');
  if (answer.stored) {
    state.values.set(control.key, value);
    if (state.file)
      state.unsaved.add(control.key);
  }
  showValue(control.key, true);
  showUnsaved();
  if (control.type === 'button')
    return true;
  if (WINDOW_KEYS.includes(control.key) && state.status?.mode === 1)
    say(`${control.label} = ${value} in scheme ${answer.scheme}, not saved: in automatic mode the clock may ` +
        'switch away from this scheme before you save', 'warn');
  else
    say(answer.stored ? `${control.label} = ${valueText(control, value)}, stored in scheme ${answer.scheme}`
                      : `${control.label} = ${valueText(control, value)}, applied; the factory default scheme stores nothing`,
        'info');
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
  const time = document.getElementById('device-time');
  time.textContent = status.deviceTime;
  time.title = status.clock;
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
  // When the switch happened, by the device's clock, not when the page heard of it.
  const last = status.lastSwitch;
  const line = document.getElementById('last-switch');
  line.textContent = last ? `last switch: scheme ${schemeName(last.from)} → ${schemeName(last.to)} at ` +
                            `${last.deviceTime.slice(11)}${last.byClock ? ' (by the clock)' : ''}` : '';
  line.title = last ? `${line.textContent}, device time ${last.deviceTime}` : '';
  drawDay();
  showWindowWarning();
}

// Minutes of the day as the library judges them: hour × 100 + minute.
function timeValue(hour, minute) {
  return hour * 100 + minute;
}

// The scheme the clock selects at each minute: the first enabled scheme
// whose window holds it, else the default scheme.
function dayRuns() {
  const schemes = (state.schemes?.schemes || []).filter(s => s.enabled);
  const runs = [];
  for (let minute = 0; minute < 24 * 60; ++minute) {
    const now = timeValue(Math.floor(minute / 60), minute % 60);
    const hit = schemes.find(s => timeValue(...s.start) <= now && now < timeValue(...s.end));
    const scheme = hit ? hit.scheme : null;
    if (runs.length && runs[runs.length - 1].scheme === scheme)
      runs[runs.length - 1].end = minute + 1;
    else
      runs.push({ scheme, start: minute, end: minute + 1 });
  }
  return runs;
}

function clockText(minute) {
  return `${String(Math.floor(minute / 60)).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;
}

function drawDay() {
  const bar = document.getElementById('day-bar');
  if (!state.schemes || !state.status)
    return;
  bar.replaceChildren();
  const described = [];
  for (const run of dayRuns()) {
    const span = `${clockText(run.start)}-${clockText(run.end)}`;
    if (run.scheme === null) {
      described.push(`${span} factory default`);
      continue;
    }
    const current = run.scheme === state.status.scheme;
    described.push(`${span} scheme ${run.scheme}`);
    // Placed through the style object: the page's policy refuses style attributes.
    const block = element('div', {
      class: `window s${run.scheme % 5}${current ? ' current' : ''}`, 'data-scheme': run.scheme,
      title: `scheme ${run.scheme}: ${span}${current ? ' (current)' : ''}`, text: String(run.scheme),
    });
    block.style.left = `${run.start / 14.4}%`;
    block.style.width = `${(run.end - run.start) / 14.4}%`;
    bar.append(block);
  }
  const time = state.status.deviceTime.slice(11, 16).split(':').map(Number);
  const now = time[0] * 60 + time[1];
  const marker = element('div', { class: 'now', title: `device time ${clockText(now)}` });
  marker.style.left = `${now / 14.4}%`;
  bar.append(marker);
  const day = document.getElementById('day');
  day.setAttribute('aria-label', `The schemes of the day: ${described.join(', ')}; device time ${clockText(now)}`);
  day.title = `${described.join('\n')}\n(windows of enabled schemes; unsaved windows of the current scheme count at once)`;
}

function callRow(call, fresh) {
  const row = element('tr', { class: `${fresh ? 'fresh' : ''} ${call.result === 0 ? '' : 'refused'}`.trim(),
                              'data-seq': call.seq });
  for (const text of [call.seq, call.cmd, call.name, call.option, call.sent, call.answer, call.result])
    row.append(element('td', { text: String(text), title: String(text) }));
  if (fresh)
    setTimeout(() => row.classList.remove('fresh'), 1500);
  return row;
}

function showCalls(answer, fresh) {
  const body = document.querySelector('#isp-log tbody');
  for (const call of answer.calls)
    if (call.seq > state.ispSeen)
      body.prepend(callRow(call, fresh));
  while (body.rows.length > LOG_ROWS)
    body.deleteRow(body.rows.length - 1);
  state.ispSeen = Math.max(state.ispSeen, answer.total);
  document.getElementById('isp-total').textContent = `(${answer.total} so far)`;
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
    // What the file holds now comes with the feed.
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
      showStatus(await api('GET', '/api/status'));
      await readParameters();
      return `factory reset: scheme ${answer.scheme}, mode ${answer.mode === 1 ? 'automatic' : 'manual'}`;
    });
  });
  document.getElementById('scheme-apply').addEventListener('click', () => operation('Scheme', async () => {
    const scheme = Number(document.getElementById('scheme-select').value);
    const answer = await api('POST', '/api/scheme', { scheme });
    showStatus(await api('GET', '/api/status'));
    await readParameters();
    return `switched to scheme ${schemeName(answer.scheme)}`;
  }));
  for (const [id, mode] of [['mode-auto', 1], ['mode-manual', 0]])
    document.getElementById(id).addEventListener('click', () => operation('Mode', async () => {
      const answer = await api('POST', '/api/mode', { mode });
      showStatus(await api('GET', '/api/status'));
      return `mode ${answer.mode === 1 ? 'automatic: the clock selects the scheme' : 'manual'}`;
    }));
  const toggle = document.getElementById('isp-toggle');
  toggle.addEventListener('click', () => {
    const open = toggle.getAttribute('aria-expanded') !== 'true';
    toggle.setAttribute('aria-expanded', String(open));
    document.getElementById('isp-scroll').hidden = !open;
  });
  // The device keeps unsaved values, but the person leaving may not know.
  window.addEventListener('beforeunload', event => {
    if (unsavedCount() === 0)
      return;
    event.preventDefault();
    event.returnValue = '';
  });
}

// What changes elsewhere arrives here; the browser reconnects by itself
// and names the last ISP call it got.
function listen() {
  const events = new EventSource(`/api/events?since=${state.ispSeen}`);
  const on = (name, show) => events.addEventListener(name, event => show(JSON.parse(event.data)));
  on('status', showStatus);
  on('parameters', answer => serial(() => showParameters(answer)));
  on('schemes', answer => { state.schemes = answer; drawDay(); });
  on('isp', answer => showCalls(answer, true));
  on('trouble', answer => say(`the simulator could not tell: ${answer.error}`, 'error'));
  events.addEventListener('open', () => {
    if (document.getElementById('message').dataset.lost)
      say('the simulator answers again', 'info');
    delete document.getElementById('message').dataset.lost;
  });
  events.addEventListener('error', () => {
    say('the simulator does not answer; trying again', 'error');
    document.getElementById('message').dataset.lost = 'true';
  });
}

async function start() {
  wireToolbar();
  try {
    const [style, status, version, schemes] = await Promise.all([
      api('GET', '/api/style'), api('GET', '/api/status'), api('GET', '/api/version'), api('GET', '/api/schemes')]);
    const versionLine = document.getElementById('version');
    versionLine.textContent = version.version;
    versionLine.title = version.version;
    state.tabs = style.tabs;
    state.schemes = schemes;
    showStatus(status);
    renderTabs();
    await readParameters();
    // The calls before the page was drawn, its own reads included, are
    // history, not news.
    showCalls(await api('GET', '/api/isp/log?since=0'), false);
    listen();
    document.documentElement.dataset.ready = 'true';
    performance.mark('vtsim-ready');
  } catch (error) {
    say(`the page could not be drawn: ${error.message}`, 'error');
  }
}

start();
