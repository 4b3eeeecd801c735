// The settings page of the simulated camera: the tabs and controls the
// adapted style describes, the current scheme's values and which of them
// its file does not hold yet, the scheme and mode with the day's windows,
// and the simulated ISP's recent calls. Every change goes through the JSON
// API of the server that served this page; what changes elsewhere (the
// shell, another tab, the clock) the server pushes (/api/events). The
// rules (what a value may be, which window the camera takes, which scheme
// the clock selects) are the simulator's: the page asks, and shows.
'use strict';

const token = document.querySelector('meta[name="vtsim-token"]').content;

// Rows of the ISP call panel.
const LOG_ROWS = 100;
// The keys of a scheme's time window, in the order the camera keeps them:
// edited as one change, since the clock judges them at once.
const WINDOW_KEYS = [8000, 8001, 8002, 8003, 8004];
const WINDOW_FIELDS = ['enable', 'startHour', 'startMinute', 'endHour', 'endMinute'];

const state = {
  tabs: [],
  controls: new Map(),  // key -> {control, row, input, value, error}
  values: new Map(),  // key -> the current scheme's value
  unsaved: new Set(),  // keys whose value the scheme's file does not hold
  file: null,  // the current scheme's file, null for the default scheme
  status: null,
  statusAt: 0,  // when the status came (performance.now())
  schemes: null,
  ispSeen: 0,
  window: null,  // the window being edited: key -> value or typed text; null when none is
  // How many readings of each kind the feed pushed: a reading the page asked
  // for itself is shown only when none came meanwhile, since it may be older.
  pushed: { status: 0, parameters: 0 },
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

function isWindowKey(key) {
  return WINDOW_KEYS.includes(key);
}

// What a control says went wrong, beside it; cleared by the next success.
function showError(key, text) {
  const entry = state.controls.get(key);
  if (!entry)
    return;
  entry.error.textContent = text || '';
  entry.row.classList.toggle('failed', Boolean(text));
  const field = entry.row.querySelector('input, select, button');
  if (field) {
    if (text)
      field.setAttribute('aria-invalid', 'true');
    else
      field.removeAttribute('aria-invalid');
  }
}

// The control a parameter's type names, wired to send its changes: a
// number as the control gives it, or the text as typed, which the
// simulator reads as its shell does.
function inputFor(control) {
  const id = `param-${control.key}`;
  const send = value => changed(control, value);
  if (control.type === 'button') {
    // A push button: pressed (1), then released (0), so that the scheme
    // keeps no pressed state and the next press reaches the ISP again.
    const button = cutText('button', control.label, { id, type: 'button' });
    button.addEventListener('click', async () => {
      if (await send({ value: 1 }))
        await send({ value: 0 });
    });
    return button;
  }
  if (isToggle(control)) {
    const box = element('input', { id, type: 'checkbox', role: 'switch', 'aria-describedby': `error-${control.key}` });
    const said = element('span', { class: 'switch-state', 'aria-hidden': 'true' });
    box.addEventListener('change', () => {
      said.textContent = box.checked ? 'on' : 'off';
      send({ value: box.checked ? 1 : 0 });
    });
    return element('span', { class: 'control-pair' }, element('span', { class: 'switch' }, box, element('span')), said);
  }
  if (control.items) {
    const select = element('select', { id, 'aria-describedby': `error-${control.key}` });
    for (const item of control.items)
      select.append(element('option', { value: item.value, text: item.label, title: item.label }));
    select.addEventListener('change', () => send({ value: Number(select.value) }));
    return select;
  }
  if (control.type === 'slider' || control.type === 'offset') {
    const range = element('input', { id, type: 'range', min: control.min, max: control.max, step: 1,
                                     'aria-describedby': `error-${control.key}` });
    const shown = element('output', { for: id });
    range.addEventListener('input', () => { shown.textContent = range.value; });
    range.addEventListener('change', () => send({ value: Number(range.value) }));
    return element('span', { class: 'control-pair' }, range, shown);
  }
  // Typed: what the person typed goes to the simulator as it is.
  const number = element('input', {
    id, type: 'text', inputmode: control.min >= 0 ? 'numeric' : 'text', autocomplete: 'off', spellcheck: 'false',
    'aria-describedby': `error-${control.key}`,
  });
  number.addEventListener('change', () => send({ text: number.value }));
  return number;
}

function rowFor(control) {
  if (control.key === undefined)
    return noteFor(control);
  if (control.type === 'hidden')
    return null;
  const input = inputFor(control);
  const keyText = `${control.keyName || 'key'} (${control.key})`;
  const label = element('label', { for: `param-${control.key}`, title: keyText },
                        cutText('span', control.label),
                        element('small', { text: keyText }));
  const value = element('span', { class: 'value cut', id: `value-${control.key}` });
  const error = element('p', { class: 'error', id: `error-${control.key}`, 'aria-live': 'polite' });
  const row = element('div', { class: 'row', 'data-key': control.key, 'data-type': control.type },
                      label, element('div', { class: 'control' }, input), value, error);
  state.controls.set(control.key, { control, row, input, value, error });
  return row;
}

// An element of the style that is no parameter: a link to a page of the
// camera's own UI, or a hint. The simulator has neither page nor text of
// the camera's language files, so it says what they are.
function noteFor(control) {
  const attributes = control.attributes || {};
  if (control.element === 'Link') {
    return element('p', { class: 'note', 'data-element': 'Link' },
                   `${control.label}: on the camera this opens its page ${attributes.page || '(none named)'}, ` +
                   'which the camera\'s web interface serves beside this settings page; it is not part of the ' +
                   'sensor service, so the simulator has none. The shell\'s lens commands (zoom, focus) drive ' +
                   'the simulated lens.');
  }
  const extra = Object.values(attributes).join(', ');
  return element('p', { class: 'note', 'data-element': control.element, title: control.name },
                 `${control.label}${extra ? ` (${extra})` : ''}`);
}

// The window's fields are held until they form a window: one change.
function windowBox() {
  const box = element('div', { id: 'window-edit', class: 'window-edit', hidden: true });
  const why = element('span', { id: 'window-why', class: 'why', 'aria-live': 'polite' });
  const apply = element('button', { id: 'window-apply', type: 'button', text: 'Apply window' });
  const undo = element('button', { id: 'window-undo', type: 'button', text: 'Undo' });
  apply.addEventListener('click', () => applyWindow());
  undo.addEventListener('click', () => dropWindow());
  box.append(why, apply, undo);
  return box;
}

function renderTabs() {
  const nav = document.getElementById('tabs');
  const panels = document.getElementById('panels');
  nav.replaceChildren();
  panels.replaceChildren();
  state.controls.clear();
  state.tabs.forEach((tab, index) => {
    const button = element('button', { type: 'button', role: 'tab', id: `tab-${tab.key}`, tabindex: '-1',
                                        'aria-selected': 'false', 'aria-controls': `panel-${tab.key}`, text: tab.label });
    const panel = element('div', { class: 'panel', role: 'tabpanel', id: `panel-${tab.key}`, tabindex: '0',
                                   'aria-labelledby': `tab-${tab.key}` });
    const windowTab = tab.controls.some(c => isWindowKey(c.key));
    if (windowTab)
      panel.append(element('p', { id: 'window-warning', class: 'warning', hidden: true, role: 'note' }));
    for (const control of tab.controls) {
      const row = rowFor(control);
      if (row)
        panel.append(row);
      if (control.key === WINDOW_KEYS[WINDOW_KEYS.length - 1])
        panel.append(windowBox());
    }
    if (!tab.controls.some(c => c.key !== undefined))
      panel.prepend(element('p', { class: 'note' }, 'This tab holds no parameter of the sensor service.'));
    button.addEventListener('click', () => showTab(index, false));
    nav.append(button);
    panels.append(panel);
  });
  // The tab list as one stop of the keyboard: the arrows move between tabs.
  nav.addEventListener('keydown', event => {
    const buttons = [...nav.querySelectorAll('[role=tab]')];
    const at = buttons.indexOf(document.activeElement);
    if (at < 0)
      return;
    const to = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: buttons.length - 1 }[event.key];
    if (to === undefined)
      return;
    event.preventDefault();
    showTab((to + buttons.length) % buttons.length, true);
  });
  showTab(0, false);
}

function showTab(index, focus) {
  document.querySelectorAll('#tabs [role=tab]').forEach((button, i) => {
    button.setAttribute('aria-selected', String(i === index));
    button.tabIndex = i === index ? 0 : -1;
    if (i === index && focus)
      button.focus();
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
// the person is typing or dragging; a window being edited keeps its fields.
function showValue(key, force) {
  const entry = state.controls.get(key);
  if (!entry)
    return;
  const value = state.values.get(key);
  entry.value.textContent = value === undefined ? '' : String(value);
  const unsaved = state.unsaved.has(key);
  entry.row.classList.toggle('unsaved', unsaved);
  entry.value.title = `${valueText(entry.control, value)}${unsaved ? `: not saved to ${state.file} yet` : ''}`;
  if (value === undefined || entry.control.type === 'button')
    return;
  applyLimits(entry);
  if (state.window && isWindowKey(key))
    return;
  const box = entry.row.querySelector('input[type=checkbox]');
  const range = entry.row.querySelector('input[type=range]');
  const field = entry.row.querySelector('select, input[type=text]');
  const free = control => force || document.activeElement !== control;
  if (box) {
    box.checked = value === 1;
    entry.row.querySelector('.switch-state').textContent = value === 1 ? 'on' : 'off';
  }
  if (range && free(range)) {
    range.value = value;
    entry.row.querySelector('output').textContent = value;
  }
  if (field && free(field))
    field.value = value;
}

function showUnsaved() {
  const flush = document.getElementById('flush');
  const count = state.unsaved.size;
  flush.textContent = count ? `Save (${count})` : 'Save';
  flush.classList.toggle('pending', count > 0);
  flush.title = count ? `flush: ${count} values of scheme ${state.status?.scheme} are not in ${state.file} yet`
                      : 'flush: save the current scheme to its file';
  showWindowWarning();
}

// A window set in automatic mode and not saved: the clock may leave the
// scheme before Save (when its window ends, say), and the window stays
// behind in memory.
function showWindowWarning() {
  const warning = document.getElementById('window-warning');
  if (!warning)
    return;
  warning.hidden = !(state.status?.mode === 1 && WINDOW_KEYS.some(key => state.unsaved.has(key)));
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
  const pushed = state.pushed.parameters;
  const answer = await api('GET', '/api/parameters');
  if (state.pushed.parameters === pushed)
    showParameters(answer);
}

async function readStatus() {
  const pushed = state.pushed.status;
  const answer = await api('GET', '/api/status');
  if (state.pushed.status === pushed)
    showStatus(answer);
}

// A control was changed: a window's field joins the window being edited,
// anything else is set at once.
function changed(control, what) {
  if (isWindowKey(control.key)) {
    editWindow(control.key, what);
    return Promise.resolve(true);
  }
  return serial(() => sendParameter(control, what));
}

function schemeWords(answer) {
  return answer.stored ? `set in scheme ${answer.scheme}, not saved yet (Save writes it to ${state.file})`
                       : 'sent to the ISP; the factory default scheme keeps no values';
}

async function sendParameter(control, what) {
  const entry = state.controls.get(control.key);
  entry.row.classList.add('busy');
  let answer;
  try {
    answer = await api('POST', '/api/parameter', { key: control.key, ...what });
  } catch (error) {
    entry.row.classList.remove('busy');
    // The control shows the value it has again; the refusal stands beside it.
    const typed = what.text !== undefined ? ` (typed: ${JSON.stringify(what.text)})` : '';
    showValue(control.key, true);
    showError(control.key, `${error.message}${typed}`);
    say(`${control.label}: ${error.message}`, 'error');
    return false;
  }
  entry.row.classList.remove('busy');
  showError(control.key, '');
  if (answer.stored) {
    state.values.set(control.key, answer.value);
    if (state.file)
      state.unsaved.add(control.key);
  }
  showValue(control.key, true);
  showUnsaved();
  if (control.type !== 'button')
    say(`${control.label} = ${valueText(control, answer.value)}, ${schemeWords(answer)}`, 'info');
  return true;
}

// --- the window, edited as one change --------------------------------

function windowBody(check) {
  const body = {};
  WINDOW_KEYS.forEach((key, i) => {
    body[WINDOW_FIELDS[i]] = state.window.has(key) ? state.window.get(key) : state.values.get(key);
  });
  if (check)
    body.check = 1;
  return body;
}

function editWindow(key, what) {
  if (!state.window)
    state.window = new Map();
  state.window.set(key, what.text !== undefined ? what.text : what.value);
  for (const windowKey of WINDOW_KEYS)
    state.controls.get(windowKey)?.row.classList.add('held');
  document.getElementById('window-edit').hidden = false;
  serial(() => judgeWindow());
}

function showWindowJudgement(text, refused) {
  const box = document.getElementById('window-edit');
  box.classList.toggle('refused', refused);
  document.getElementById('window-why').textContent = text;
  document.getElementById('window-apply').disabled = refused;
}

// The simulator judges the window as it is typed: the camera's rule, and
// in automatic mode whether the clock would leave the scheme with it.
async function judgeWindow() {
  if (!state.window)
    return;
  try {
    const answer = await api('POST', '/api/window', windowBody(true));
    showWindowJudgement(`${answer.window}${answer.enabled ? '' : ' (off)'}: Apply sets it in scheme ${answer.scheme} ` +
                        'as one change; Save then writes it', false);
  } catch (error) {
    showWindowJudgement(`Not a window the camera takes: ${error.message}`, true);
  }
}

function applyWindow() {
  return serial(async () => {
    if (!state.window)
      return;
    try {
      const answer = await api('POST', '/api/window', windowBody(false));
      endWindow();
      await readParameters();
      say(`scheme ${answer.scheme}'s window is now ${answer.window}${answer.enabled ? '' : ' (off)'}, ` +
          `not saved yet (Save writes it to ${state.file})`, 'info');
    } catch (error) {
      showWindowJudgement(`Not set: ${error.message}`, true);
      say(`Window: ${error.message}`, 'error');
    }
  });
}

function endWindow() {
  state.window = null;
  for (const key of WINDOW_KEYS)
    state.controls.get(key)?.row.classList.remove('held');
  const box = document.getElementById('window-edit');
  if (box)
    box.hidden = true;
}

function dropWindow() {
  endWindow();
  for (const key of WINDOW_KEYS)
    showValue(key, true);
}

// --- status, schemes and the day ----------------------------------------

function schemeName(scheme) {
  if (!state.status)
    return String(scheme);
  if (scheme === state.status.schemeSum)
    return `${scheme} (factory default)`;
  return scheme < 0 ? 'none' : String(scheme);
}

// The device time now: as the status said, moved on at the clock's rate
// since, so the page needs no news to show it.
function deviceNow() {
  const status = state.status;
  const [date, time] = status.deviceTime.split(' ');
  const [year, month, day] = date.split('-').map(Number);
  const [hour, minute, second] = time.split(':').map(Number);
  const passed = (performance.now() - state.statusAt) / 1000 * (status.clockRate || 0);
  return new Date(Date.UTC(year, month - 1, day, hour, minute, second) + Math.floor(passed) * 1000);
}

function timeText(date) {
  const two = n => String(n).padStart(2, '0');
  return `${date.getUTCFullYear()}-${two(date.getUTCMonth() + 1)}-${two(date.getUTCDate())} ` +
         `${two(date.getUTCHours())}:${two(date.getUTCMinutes())}:${two(date.getUTCSeconds())}`;
}

let clockTimer = null;
function showClock() {
  if (!state.status)
    return;
  const time = document.getElementById('device-time');
  time.textContent = timeText(deviceNow());
  time.title = state.status.clock;
  drawNow();
}

function showStatus(status) {
  const before = state.status;
  state.status = status;
  state.statusAt = performance.now();
  clearInterval(clockTimer);
  if (status.clockRate > 0)
    clockTimer = setInterval(showClock, status.clockRate >= 60 ? 250 : 1000);
  showClock();
  document.getElementById('current-scheme').textContent = `${schemeName(status.scheme)} of ${status.schemeSum}`;
  document.getElementById('current-mode').textContent = status.mode === 1 ? 'automatic' : 'manual';
  const sensor = document.getElementById('sensor-status');
  sensor.textContent = status.resetting ? 'factory reset running' : status.running ? `running, type ${status.sensorType}`
                                                                                    : 'not initialised';
  sensor.classList.toggle('busy', Boolean(status.resetting));
  for (const id of ['flush', 'revert', 'reset', 'scheme-apply', 'mode-auto', 'mode-manual'])
    document.getElementById(id).disabled = Boolean(status.resetting);
  document.getElementById('mode-auto').setAttribute('aria-pressed', String(status.mode === 1));
  document.getElementById('mode-manual').setAttribute('aria-pressed', String(status.mode !== 1));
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
  // A window being edited is judged again: the mode or the scheme changed.
  if (state.window && before && (before.mode !== status.mode || before.scheme !== status.scheme))
    serial(() => judgeWindow());
  drawDay();
  showWindowWarning();
}

function clockText(minute) {
  return `${String(Math.floor(minute / 60)).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;
}

// The day as the simulator says the clock goes through it (the windows in
// memory, as the camera judges them), the scheme in force outlined.
function drawDay() {
  const bar = document.getElementById('day-bar');
  if (!state.schemes || !state.status)
    return;
  bar.replaceChildren();
  const described = [];
  const inForce = state.status.scheme;
  for (const run of state.schemes.day || []) {
    const span = `${clockText(run.start)}-${clockText(run.end)}`;
    const current = run.scheme === inForce;
    const name = run.scheme === state.status.schemeSum ? `${run.scheme} (factory default)` : `${run.scheme}`;
    described.push(`${span} scheme ${name}${current ? ', in force' : ''}`);
    // Placed through the style object: the page's policy refuses style attributes.
    const block = element('div', {
      class: `window s${run.scheme % 5}${current ? ' current' : ''}`, 'data-scheme': run.scheme,
      title: `scheme ${name}: ${span}${current ? ' (in force)' : ''}`, text: String(run.scheme),
    });
    block.style.left = `${run.start / 14.4}%`;
    block.style.width = `${(run.end - run.start) / 14.4}%`;
    bar.append(block);
  }
  const note = document.getElementById('day-note');
  note.textContent = state.status.mode === 1 ? '' :
    `Manual: scheme ${schemeName(inForce)} stays in force; in automatic mode the clock follows the bar.`;
  const day = document.getElementById('day');
  day.dataset.described = described.join(', ');
  day.title = `${described.join('\n')}\n(the windows of the enabled schemes as the camera holds them, saved or not)`;
  drawNow();
}

function drawNow() {
  const day = document.getElementById('day');
  if (!state.status || !day.dataset.described)
    return;
  const date = deviceNow();
  const minute = date.getUTCHours() * 60 + date.getUTCMinutes();
  const marker = element('span', { title: `device time ${clockText(minute)}` });
  marker.style.left = `${minute / 14.4}%`;
  document.getElementById('day-now').replaceChildren(marker);
  day.setAttribute('aria-label', `The schemes of the day: ${day.dataset.described}; device time ${clockText(minute)}`);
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
    dropWindow();
    await readParameters();
    return answer.file ? `scheme ${answer.scheme} reverted to ${answer.file}`
                       : `scheme ${schemeName(answer.scheme)} has no file: nothing to revert`;
  }));
  document.getElementById('reset').addEventListener('click', () => {
    if (!window.confirm('Back to the factory settings? Every saved scheme is written afresh.'))
      return;
    operation('Factory reset', async () => {
      const answer = await api('POST', '/api/reset');
      dropWindow();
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
  const toggle = document.getElementById('isp-toggle');
  toggle.addEventListener('click', () => {
    const open = toggle.getAttribute('aria-expanded') !== 'true';
    toggle.setAttribute('aria-expanded', String(open));
    document.getElementById('isp-scroll').hidden = !open;
  });
  const keys = document.getElementById('show-keys');
  keys.addEventListener('change', () => document.body.classList.toggle('show-keys', keys.checked));
  // The device keeps values not saved yet, but the person leaving may not know.
  window.addEventListener('beforeunload', event => {
    if (state.unsaved.size === 0 && !state.window)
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
  on('status', answer => {
    ++state.pushed.status;
    showStatus(answer);
  });
  on('parameters', answer => {
    ++state.pushed.parameters;
    serial(() => showParameters(answer));
  });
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
