// The page: pointer input, drawing, and showing what the library returns.
// Every decoding step runs in the WebAssembly build of travik, once per
// pointer event; drawing happens at most once per animation frame.
'use strict';

const SYMBOLS = [
  ['R', 'right', '#dc2626'], ['9', 'up-right', '#ea580c'], ['U', 'up', '#ca8a04'],
  ['7', 'up-left', '#16a34a'], ['L', 'left', '#0891b2'], ['1', 'down-left', '#2563eb'],
  ['D', 'down', '#7c3aed'], ['3', 'down-right', '#db2777'], ['*', 'any', '#475569'],
  ['^', 'root', '#9ca3af'], ['$', 'end of word', '#111827'],
];
const COLOUR = Object.fromEntries(SYMBOLS.map(([s, , c]) => [s, c]));
const UNDECODED = '#c7ccd6';

// Live decoding: one angle per this share of the pad's width of path.
const SPACING_SHARE = 1 / 40;
// Gestures are "still reachable" from states within this many nats of the best.
const REACH_MARGIN = 5;
// Matches shown under the result.
const SHOWN_MATCHES = 3;
// Weight of the "none of these" gesture (the word `*`), in mean word weights
// of the set, when rejecting is on.
const REJECT_WEIGHT = 10;

const $ = (id) => document.getElementById(id);
const pad = $('pad');
const ctx = pad.getContext('2d');

const page = {
  travik: null,
  info: null,          // the loaded set, as tw_load describes it
  stroke: null,        // {points, spacing, labeling, angles, final}
  lastPoints: null,    // the samples of the last finished stroke
  result: null,        // its word-level result
  frame: 0,
  reachable: new Set(),
  decodeMs: 0,
  events: 0,
};

// ---- Small helpers ---------------------------------------------------------------

function symbolSpans(element, text) {
  element.textContent = '';
  // One span per run of a symbol keeps long labelings cheap to show.
  for (const run of text.match(/(.)\1*/g) || []) {
    const span = document.createElement('span');
    span.textContent = run;
    span.style.color = COLOUR[run[0]] || 'inherit';
    element.appendChild(span);
  }
}

// The word a labeling spells: runs collapsed, the root dropped.
function spelt(labeling) {
  return labeling.replace(/\^/g, '').replace(/(.)\1+/g, '$1');
}

function gestureName(index) {
  return page.info && index >= 0 ? page.info.gestures[index].name : '';
}

function fmt(confidence) {
  return confidence === null ? '–' : confidence.toFixed(3);
}

function threshold() {
  const value = Number.parseFloat($('threshold').value);
  return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0.5;
}

// ---- Gesture set -------------------------------------------------------------------

function showSet(info) {
  const body = $('gestures').tBodies[0];
  body.textContent = '';
  info.gestures.forEach((gesture, index) => {
    if (index === info.reject) return;
    const row = body.insertRow();
    row.dataset.gesture = index;
    row.insertCell().textContent = gesture.name;
    const words = row.insertCell();
    words.className = 'words';
    gesture.words.forEach((w, k) => {
      if (k) words.appendChild(document.createTextNode(' '));
      const span = document.createElement('span');
      symbolSpans(span, w.word);
      words.appendChild(span);
    });
    row.insertCell().className = 'conf';
  });
  $('tree').textContent = info.tree;
  $('tree-size').textContent = `${info.states} states`;
}

function loadSet(text) {
  const info = page.travik.load(text, $('reject').checked ? REJECT_WEIGHT : 0);
  const status = $('set-status');
  if (!info.ok) {
    status.className = 'error';
    status.textContent = `not loaded: ${info.error} (the previous set stays)`;
    return false;
  }
  page.info = info;
  page.text = text;
  page.stroke = null;
  showSet(info);
  const angles = info.angles > 0 ? `@angles ${info.angles}` : 'angles per stroke: 16';
  status.className = info.warnings.length ? 'warning' : '';
  const count = info.gestures.length - (info.reject >= 0 ? 1 : 0);
  status.textContent = `${count} gestures, ${angles}` +
      (info.warnings.length ? ` — ${info.warnings.join('; ')}` : '');
  if (page.lastPoints) {
    recognizeLast();
  } else {
    showResult(null);
  }
  return true;
}

let editTimer = 0;
function onEdit() {
  clearTimeout(editTimer);
  editTimer = setTimeout(() => loadSet($('set-text').value), 120);
}

function chooseSet(id) {
  const set = TRAVIK_SETS.find((s) => s.id === id) || TRAVIK_SETS[0];
  $('set-choice').value = set.id;
  $('set-text').value = set.text;
  clearTimeout(editTimer);
  page.lastPoints = null;
  page.result = null;
  loadSet(set.text);
  render();
}

// ---- Results -----------------------------------------------------------------------

function showResult(result) {
  page.result = result;
  const box = $('result');
  const list = $('matches');
  list.textContent = '';
  const rows = $('gestures').tBodies[0].rows;
  for (const row of rows) {
    row.classList.remove('best');
    row.cells[2].textContent = '';
  }
  if (!result) {
    box.dataset.state = 'idle';
    $('best-name').textContent = 'draw a gesture';
    $('best-confidence').textContent = '';
    return;
  }
  for (const m of result.matches) {
    if (rows[m.gesture]) rows[m.gesture].cells[2].textContent = fmt(m.confidence);
  }
  if (result.best >= 0 && result.best !== page.info.reject) {
    box.dataset.state = 'match';
    box.dataset.gesture = gestureName(result.best);
    $('best-name').textContent = gestureName(result.best);
    $('best-confidence').textContent = fmt(result.matches[0].confidence);
    if (rows[result.best]) rows[result.best].classList.add('best');
  } else {
    box.dataset.state = 'none';
    box.dataset.gesture = '';
    $('best-name').textContent = 'none of these';
    const first = result.matches.find((m) => m.gesture !== page.info.reject);
    $('best-confidence').textContent = result.matches.length === 0 ? 'no word completed' :
        result.best === page.info.reject ? `fits no gesture (${fmt(result.matches[0].confidence)})` :
        first ? `best: ${gestureName(first.gesture)} ${fmt(first.confidence)}` : '';
  }
  for (const m of result.matches.slice(0, SHOWN_MATCHES)) {
    const item = document.createElement('li');
    const name = document.createElement('span');
    name.textContent = gestureName(m.gesture);
    const bar = document.createElement('span');
    bar.className = 'bar';
    const fill = document.createElement('span');
    fill.style.width = `${Math.round(100 * (m.confidence || 0))}%`;
    bar.appendChild(fill);
    const value = document.createElement('span');
    value.className = 'value';
    value.textContent = fmt(m.confidence);
    item.append(name, bar, value);
    list.appendChild(item);
  }
  $('labeling-label').textContent = `final labeling (${result.angles} angles)`;
  symbolSpans($('labeling'), result.labeling);
  symbolSpans($('word'), spelt(result.labeling));
  $('stats').textContent = `final: ${result.angles} angles, ${result.reached} end states reached` +
      (page.events ? `; live: ${page.events} pointer events, ` +
       `${(page.decodeMs / page.events).toFixed(3)} ms decoding per event` : '');
}

function recognizeLast() {
  const result = page.travik.recognize(page.lastPoints, 0, threshold(), 0);
  page.stroke = {points: page.lastPoints, final: result, labeling: result.labeling, id: null};
  showResult(result);
  schedule();
}

function showReachable(reachable) {
  page.reachable = new Set(reachable.map((h) => h.gesture));
  const rows = $('gestures').tBodies[0].rows;
  for (const row of rows) row.classList.toggle('reachable', page.reachable.has(+row.dataset.gesture));
}

// ---- Pointer input -------------------------------------------------------------------

function position(event, rect) {
  return [event.clientX - rect.left, event.clientY - rect.top];
}

function addSample(x, y) {
  const stroke = page.stroke;
  stroke.points.push([x, y]);
  const started = performance.now();
  const live = page.travik.point(x, y, REACH_MARGIN);
  page.decodeMs += performance.now() - started;
  if (!live) return;
  page.events += 1;
  stroke.labeling = live.labeling;
  stroke.angles = live.angles;
  stroke.reachable = live.reachable;
}

function showLive() {
  const stroke = page.stroke;
  $('labeling-label').textContent = `best labeling so far (${stroke.angles} angles)`;
  symbolSpans($('labeling'), stroke.labeling);
  symbolSpans($('word'), spelt(stroke.labeling));
  showReachable(stroke.reachable);
  $('stats').textContent = `live: ${stroke.angles} angles from ${stroke.points.length} samples, ` +
      `${(page.decodeMs / Math.max(1, page.events)).toFixed(3)} ms decoding per event`;
}

pad.addEventListener('pointerdown', (event) => {
  if (!page.travik || !page.info || !event.isPrimary) return;
  if (event.pointerType === 'mouse' && event.button !== 0) return;
  event.preventDefault();
  pad.setPointerCapture(event.pointerId);
  const rect = pad.getBoundingClientRect();
  const spacing = Math.max(2, rect.width * SPACING_SHARE);
  page.travik.begin(spacing);
  page.stroke = {points: [], spacing, rect, labeling: '', angles: 0, reachable: [], id: event.pointerId};
  page.lastPoints = null;
  page.decodeMs = 0;
  page.events = 0;
  showResult(null);
  $('result').dataset.state = 'drawing';
  $('best-name').textContent = 'drawing…';
  $('gestures').classList.add('drawing');
  $('hint').classList.add('hidden');
  addSample(...position(event, rect));
  showLive();
  schedule();
});

pad.addEventListener('pointermove', (event) => {
  const stroke = page.stroke;
  if (!stroke || event.pointerId !== stroke.id) return;
  // Every sample the browser gathered since the last event, not just the last one.
  const samples = event.getCoalescedEvents ? event.getCoalescedEvents() : [];
  for (const sample of samples.length ? samples : [event]) addSample(...position(sample, stroke.rect));
  showLive();
  schedule();
});

function endStroke(event) {
  const stroke = page.stroke;
  if (!stroke || event.pointerId !== stroke.id) return;
  if (event.type === 'pointerup') addSample(...position(event, stroke.rect));
  const result = page.travik.end(threshold(), 0);
  stroke.id = null;
  if (!result) return;
  stroke.final = result;
  page.lastPoints = stroke.points;
  $('gestures').classList.remove('drawing');
  showReachable([]);
  showResult(result);
  schedule();
}
pad.addEventListener('pointerup', endStroke);
pad.addEventListener('pointercancel', endStroke);

// ---- Drawing -----------------------------------------------------------------------------

function schedule() {
  if (!page.frame) page.frame = requestAnimationFrame(() => { page.frame = 0; render(); });
}

function resize() {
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

// The stroke, each stretch in the colour of the symbol that the labeling
// gives the angle taken over it. Live: angle k covers the path from k to k+1
// spacings; finished: the path is cut into as many equal stretches as angles.
function render() {
  const rect = resize();
  ctx.clearRect(0, 0, rect.width, rect.height);
  ctx.strokeStyle = '#eef0f4';
  ctx.lineWidth = 1;
  for (let k = 1; k < 4; ++k) {
    ctx.beginPath();
    ctx.moveTo((k * rect.width) / 4, 0);
    ctx.lineTo((k * rect.width) / 4, rect.height);
    ctx.moveTo(0, (k * rect.height) / 4);
    ctx.lineTo(rect.width, (k * rect.height) / 4);
    ctx.stroke();
  }
  const stroke = page.stroke;
  if (!stroke || stroke.points.length === 0) return;
  const points = stroke.points;
  let total = 0;
  for (let k = 1; k < points.length; ++k) {
    total += Math.hypot(points[k][0] - points[k - 1][0], points[k][1] - points[k - 1][1]);
  }
  const labeling = stroke.final ? stroke.final.labeling : stroke.labeling;
  const stretch = stroke.final ? total / Math.max(1, stroke.final.angles) : stroke.spacing;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.lineWidth = 5;
  let at = 0;
  for (let k = 1; k < points.length; ++k) {
    const [x0, y0] = points[k - 1];
    const [x1, y1] = points[k];
    const length = Math.hypot(x1 - x0, y1 - y0);
    const index = Math.floor((at + length / 2) / stretch);
    at += length;
    const symbol = index < labeling.length ? labeling[index] : null;
    ctx.strokeStyle = symbol ? COLOUR[symbol] || UNDECODED : UNDECODED;
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.lineTo(x1, y1);
    ctx.stroke();
  }
  ctx.fillStyle = '#1d2330';
  ctx.beginPath();
  ctx.arc(points[0][0], points[0][1], 4, 0, 2 * Math.PI);
  ctx.fill();
}

// ---- Start ---------------------------------------------------------------------------------

function buildLegend() {
  const legend = $('legend');
  for (const [symbol, meaning, colour] of SYMBOLS) {
    const item = document.createElement('span');
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = colour;
    item.append(swatch, `${symbol} ${meaning}`);
    legend.appendChild(item);
  }
}

async function start() {
  const began = performance.now();
  buildLegend();
  page.travik = await TravikWeb.open(createTravik);
  const choice = $('set-choice');
  for (const set of TRAVIK_SETS) {
    const option = document.createElement('option');
    option.value = set.id;
    option.textContent = `${set.id} (${set.source})`;
    choice.appendChild(option);
  }
  choice.addEventListener('change', () => chooseSet(choice.value));
  $('set-text').addEventListener('input', onEdit);
  $('threshold').addEventListener('input', () => { if (page.lastPoints) recognizeLast(); });
  $('reject').addEventListener('change', () => loadSet(page.text));
  window.addEventListener('resize', schedule);
  const wanted = new URLSearchParams(location.search).get('set');
  chooseSet(wanted || TRAVIK_SETS[0].id);
  document.body.dataset.ready = `${Math.round(performance.now() - began)}`;
}

start().catch((error) => {
  $('set-status').className = 'error';
  $('set-status').textContent = `travik did not start: ${error}`;
  throw error;
});
