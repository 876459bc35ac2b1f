// The page: pointer input, drawing, and showing what the travik package
// returns. Every sample goes to the package as it arrives; the page is
// redrawn at most once per animation frame.
import {createRecognizer, learn} from 'travik';
import {sets} from './dist/sets.js';

const SYMBOLS = [
  ['R', 'right', '#dc2626'], ['9', 'up-right', '#ea580c'], ['U', 'up', '#ca8a04'],
  ['7', 'up-left', '#16a34a'], ['L', 'left', '#0891b2'], ['1', 'down-left', '#2563eb'],
  ['D', 'down', '#7c3aed'], ['3', 'down-right', '#db2777'], ['*', 'any', '#475569'],
  ['^', 'start', '#9ca3af'], ['$', 'end of word', '#111827'],
];
const COLOUR = Object.fromEntries(SYMBOLS.map(([s, , c]) => [s, c]));
const UNREAD = '#c7ccd6';
// Gestures listed with their probabilities while drawing.
const SHOWN = 5;
const NONE_LABEL = 'none of these';

const $ = (id) => document.getElementById(id);
const pad = $('pad');
const ctx = pad.getContext('2d');

const page = {
  recognizer: null,
  loading: 0,        // number of the latest set load, so that only it lands
  text: '',
  stroke: null,      // the package's stroke being drawn
  pointer: null,     // its pointer id
  // The last stroke: samples as shares of the pad's size (so that it is
  // drawn at any size), the pad's width when it began (the unit of length
  // the recognizer gets), the latest result and where it committed.
  points: [],
  unit: 1,
  result: null,
  finished: false,
  cancelled: false,
  commitAt: -1,
  events: 0,
  ms: 0,
  frame: 0,
};

// ---- Gesture set --------------------------------------------------------------------

function threshold() {
  const value = Number.parseFloat($('threshold').value);
  return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0.5;
}

function wordSpans(element, word) {
  element.textContent = '';
  // One span per run of a symbol keeps long words cheap to show.
  for (const run of word.match(/(.)\1*/g) || []) {
    const span = document.createElement('span');
    span.textContent = run;
    span.style.color = COLOUR[run[0]] || 'inherit';
    element.appendChild(span);
  }
}

function showSet(recognizer) {
  const body = $('gestures').tBodies[0];
  body.textContent = '';
  for (const gesture of recognizer.gestures) {
    const row = body.insertRow();
    row.dataset.gesture = gesture.name;
    row.insertCell().textContent = gesture.name;
    const words = row.insertCell();
    words.className = 'words';
    gesture.words.forEach((w, k) => {
      if (k) words.appendChild(document.createTextNode(' '));
      const span = document.createElement('span');
      wordSpans(span, w.word);
      words.appendChild(span);
    });
    row.insertCell().className = 'p';
  }
}

async function loadSet(text) {
  const number = ++page.loading;
  const status = $('set-status');
  let recognizer;
  try {
    recognizer = await createRecognizer(text, {minConfidence: threshold(), none: $('none').checked});
  } catch (error) {
    if (number !== page.loading) return;
    status.className = 'error';
    status.textContent = `not loaded: ${error.message.replace(/^travik: /, '')} (the previous set stays)`;
    return;
  }
  if (number !== page.loading) {
    recognizer.dispose();
    return;
  }
  endStroke(null);
  if (page.recognizer) page.recognizer.dispose();
  page.recognizer = recognizer;
  page.text = text;
  showSet(recognizer);
  const angles = recognizer.angles > 0 ? `@angles ${recognizer.angles}` : 'no @angles';
  status.className = recognizer.warnings.length ? 'warning' : '';
  status.textContent = `${recognizer.gestures.length} gestures, ${angles}, ${recognizer.states} states` +
      (recognizer.warnings.length ? ` — ${recognizer.warnings.join('; ')}` : '');
  // The last stroke, read again by the new set.
  if (page.finished && page.points.length) {
    page.result = recognizer.recognize(page.points.map(([u, v]) => [u * page.unit, v * page.unit]));
    page.commitAt = -1;
  } else {
    page.result = null;
  }
  schedule();
}

let editTimer = 0;
function onEdit() {
  clearTimeout(editTimer);
  editTimer = setTimeout(() => loadSet($('set-text').value), 120);
}

function chooseSet(id) {
  const set = sets.find((s) => s.id === id) || sets[0];
  $('set-choice').value = set.id;
  $('set-text').value = set.text;
  clearTimeout(editTimer);
  page.points = [];
  page.finished = false;
  page.cancelled = false;
  return loadSet(set.text);
}

// ---- Teaching ---------------------------------------------------------------------------

// Strokes drawn while "teach" is on are kept as examples of the gesture
// named beside it, in the unit the recognizer reads (the pad's width then).
// "learn set" turns them into a set with the package's learn and loads it.
const examples = [];

function keepExample() {
  const gesture = $('teach-name').value.trim();
  if (!$('teach-on').checked || !gesture) return;
  // A tap has no direction to learn.
  const points = page.points.map(([u, v]) => [u * page.unit, v * page.unit]);
  if (!points.some(([x, y]) => x !== points[0][0] || y !== points[0][1])) return;
  examples.push({gesture, points});
  showExamples('');
}

function showExamples(error) {
  const counts = new Map();
  for (const {gesture} of examples) counts.set(gesture, (counts.get(gesture) || 0) + 1);
  const status = $('teach-status');
  status.className = error ? 'error' : '';
  status.textContent = error || (examples.length ?
      [...counts].map(([gesture, n]) => `${gesture} ×${n}`).join(', ') :
      'name a gesture, turn teach on and draw it a few times');
  for (const id of ['teach-learn', 'teach-undo', 'teach-forget']) $(id).disabled = !examples.length;
}

async function learnSet() {
  let text;
  try {
    text = await learn(examples);
  } catch (error) {
    showExamples(`not learned: ${error.message.replace(/^travik: /, '')}`);
    return;
  }
  $('teach-on').checked = false;
  $('set-text').value = text;
  clearTimeout(editTimer);
  await loadSet(text);
}

// ---- Pointer input ----------------------------------------------------------------------

// Adds the samples of one pointer event. The pad's place is read for every
// event, since a resize or a scroll may move it in the middle of a stroke.
function addSamples(samples) {
  const rect = pad.getBoundingClientRect();
  const started = performance.now();
  for (const sample of samples) {
    const u = (sample.clientX - rect.left) / rect.width;
    const v = (sample.clientY - rect.top) / rect.height;
    page.points.push([u, v]);
    page.result = page.stroke.add(u * page.unit, v * page.unit, sample.timeStamp);
    if (page.result.commit !== null && page.commitAt < 0) page.commitAt = page.points.length - 1;
  }
  page.ms += performance.now() - started;
  page.events += samples.length;
  schedule();
}

pad.addEventListener('pointerdown', (event) => {
  if (!page.recognizer || !event.isPrimary) return;
  if (event.pointerType === 'mouse' && event.button !== 0) return;
  event.preventDefault();
  // The default action that would have taken the focus is prevented, so take
  // it here: a phone's keyboard then closes when drawing begins.
  if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
  pad.setPointerCapture(event.pointerId);
  endStroke(null);
  page.stroke = page.recognizer.begin();
  page.pointer = event.pointerId;
  page.unit = pad.getBoundingClientRect().width;
  page.points = [];
  page.finished = false;
  page.cancelled = false;
  page.commitAt = -1;
  page.events = 0;
  page.ms = 0;
  $('hint').classList.add('hidden');
  addSamples([event]);
});

pad.addEventListener('pointermove', (event) => {
  if (!page.stroke || event.pointerId !== page.pointer) return;
  // Every sample the browser gathered since the last event, not just the last one.
  const samples = event.getCoalescedEvents ? event.getCoalescedEvents() : [];
  addSamples(samples.length ? samples : [event]);
});

// Ends the stroke being drawn, with the last sample of `event` (null: drop it).
// A cancelled pointer (the system took the touch, say) is no finished stroke:
// it is not read at pen-up, so that nothing acts on a stroke the user did not end.
function endStroke(event) {
  if (!page.stroke) return;
  if (event && event.type === 'pointerup') {
    addSamples([event]);
    page.result = page.stroke.end();
    page.finished = true;
    keepExample();
  }
  page.cancelled = !!event && event.type === 'pointercancel';
  page.stroke.dispose();
  page.stroke = null;
  page.pointer = null;
  schedule();
}

for (const type of ['pointerup', 'pointercancel']) {
  pad.addEventListener(type, (event) => {
    if (page.stroke && event.pointerId === page.pointer) endStroke(event);
  });
}

// ---- Showing ---------------------------------------------------------------------------------

function schedule() {
  if (!page.frame) page.frame = requestAnimationFrame(() => { page.frame = 0; render(); });
}

const percent = (p) => (100 * p).toFixed(p >= 0.995 || p < 0.1 ? 1 : 0);

function showResult() {
  // A cancelled stroke shows no reading, only a commit it gave before the cancel.
  const result = page.cancelled ? null : page.result;
  const box = $('result');
  const list = $('live');
  list.textContent = '';
  for (const row of $('gestures').tBodies[0].rows) {
    row.classList.toggle('best', !!result && result.best === row.dataset.gesture && page.finished);
    row.cells[2].textContent = result ? percent(result.p[row.dataset.gesture]) : '';
  }
  if (page.cancelled) {
    const commit = page.result && page.result.commit;
    box.dataset.state = 'cancelled';
    box.dataset.best = '';
    $('best-name').textContent = 'cancelled';
    $('best-p').textContent = $('word').textContent = $('stats').textContent = '';
    $('commit').textContent = commit ? `✓ settled on ${commit} before the cancel` : '';
    return;
  }
  if (!result) {
    box.dataset.state = 'idle';
    $('best-name').textContent = 'draw a gesture';
    $('best-p').textContent = $('commit').textContent = $('word').textContent = $('stats').textContent = '';
    return;
  }
  box.dataset.state = !page.finished ? 'drawing' : result.best !== null ? 'match' : 'none';
  box.dataset.best = result.best === null ? '' : result.best;
  const undecided = !page.finished && result.best === null;
  $('best-name').textContent = result.best !== null ? result.best : undecided ? 'drawing…' : NONE_LABEL;
  $('best-p').textContent = undecided ? '' :
      `${percent(result.best !== null ? result.p[result.best] : result.p.none)} %`;
  // A stroke that did not commit while drawn commits to its answer at pen-up.
  const when = page.commitAt >= 0 ? `at sample ${page.commitAt + 1}` : 'at pen-up';
  $('commit').textContent = result.commit ? `✓ settled on ${result.commit} ${when}` : '';
  const ranked = Object.entries(result.p).sort((a, b) => b[1] - a[1]).slice(0, SHOWN);
  for (const [name, p] of ranked) {
    const item = document.createElement('li');
    if (name === 'none') item.className = 'none';
    const label = document.createElement('span');
    label.className = 'name';
    label.textContent = name === 'none' ? NONE_LABEL : name;
    const bar = document.createElement('span');
    bar.className = 'bar';
    const fill = document.createElement('span');
    fill.style.width = `${(100 * p).toFixed(1)}%`;
    bar.appendChild(fill);
    const value = document.createElement('span');
    value.className = 'value';
    value.textContent = percent(p);
    item.append(label, bar, value);
    list.appendChild(item);
  }
  wordSpans($('word'), result.segments.map((s) => s.symbol).join(''));
  $('stats').textContent = `${page.points.length} samples` + (page.events ?
      `, ${((1000 * page.ms) / page.events).toFixed(0)} µs per sample in the recognizer` : '');
}

// Sizes the canvas to its box in device pixels; returns the box.
function fitCanvas() {
  const rect = pad.getBoundingClientRect();
  const scale = window.devicePixelRatio || 1;
  const width = Math.round(rect.width * scale);
  const height = Math.round(rect.height * scale);
  if (pad.width !== width || pad.height !== height) {
    pad.width = width;
    pad.height = height;
  }
  ctx.setTransform(scale, 0, 0, scale, 0, 0);
  return rect;
}

// The stroke at the pad's present size, each segment in the colour of the
// symbol it was read as, samples not read yet in grey, a ring where the
// answer was settled.
function drawStroke(width, height) {
  const points = page.points.map(([u, v]) => [u * width, v * height]);
  if (!points.length) return;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.lineWidth = 5;
  const line = (from, to, colour) => {
    ctx.strokeStyle = colour;
    ctx.beginPath();
    ctx.moveTo(...points[from]);
    for (let k = from + 1; k <= to; ++k) ctx.lineTo(...points[k]);
    ctx.stroke();
  };
  const segments = page.result ? page.result.segments : [];
  const read = segments.length ? segments[segments.length - 1].to : 0;
  if (read < points.length - 1) line(read, points.length - 1, UNREAD);
  for (const s of segments) line(s.from, s.to, COLOUR[s.symbol] || UNREAD);
  ctx.fillStyle = '#1d2330';
  ctx.beginPath();
  ctx.arc(...points[0], 4, 0, 2 * Math.PI);
  ctx.fill();
  if (page.commitAt >= 0) {
    ctx.strokeStyle = '#15803d';
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.arc(...points[page.commitAt], 11, 0, 2 * Math.PI);
    ctx.stroke();
  }
}

function render() {
  const {width, height} = fitCanvas();
  ctx.clearRect(0, 0, width, height);
  ctx.strokeStyle = '#eef0f4';
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (let k = 1; k < 4; ++k) {
    ctx.moveTo((k * width) / 4, 0);
    ctx.lineTo((k * width) / 4, height);
    ctx.moveTo(0, (k * height) / 4);
    ctx.lineTo(width, (k * height) / 4);
  }
  ctx.stroke();
  drawStroke(width, height);
  showResult();
}

// ---- Start ---------------------------------------------------------------------------------

function buildLegend() {
  for (const [symbol, meaning, colour] of SYMBOLS) {
    const item = document.createElement('span');
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = colour;
    item.append(swatch, `${symbol} ${meaning}`);
    $('legend').appendChild(item);
  }
}

async function start() {
  const began = performance.now();
  buildLegend();
  const choice = $('set-choice');
  for (const set of sets) {
    const option = document.createElement('option');
    option.value = set.id;
    option.textContent = set.id;
    option.title = set.source;
    choice.appendChild(option);
  }
  choice.addEventListener('change', () => chooseSet(choice.value));
  $('set-text').addEventListener('input', onEdit);
  for (const id of ['threshold', 'none']) $(id).addEventListener('change', () => loadSet(page.text));
  $('teach-learn').addEventListener('click', learnSet);
  // A stroke drawn wrong is taken back at once; the examples stay until forgotten.
  $('teach-undo').addEventListener('click', () => {
    examples.pop();
    showExamples('');
  });
  $('teach-forget').addEventListener('click', () => {
    examples.length = 0;
    showExamples('');
  });
  showExamples('');
  // The stroke is kept as shares of the pad, so a new size only redraws it.
  new ResizeObserver(schedule).observe(pad);
  const wanted = new URLSearchParams(location.search).get('set');
  await chooseSet(wanted || sets[0].id);
  document.body.dataset.ready = `${Math.round(performance.now() - began)}`;
}

start().catch((error) => {
  $('set-status').className = 'error';
  $('set-status').textContent = `travik did not start: ${error.message}`;
  throw error;
});
