// travik for JavaScript: gesture recognition by the travik library, compiled
// to WebAssembly. Every decoding step runs in the library; this module moves
// numbers in and out of the WebAssembly memory and turns results into plain
// objects. See README.md and index.d.ts.
import createCore from './travik-core.js';

// The share of "no gesture of the set" in a result's `p`.
const NONE = 'none';
// The bytes of the library's load_error record, where a refusal is described.
const LOAD_ERROR_SIZE = 256;

// The one instance of the WebAssembly module, loaded on first use.
let corePromise = null;

function isNode() {
  return typeof process === 'object' && process !== null && process.versions != null &&
      typeof process.versions.node === 'string';
}

async function compileWasm() {
  const url = new URL('./travik.wasm', import.meta.url);
  if (url.protocol === 'file:' && isNode()) {
    const {readFile} = await import('node:fs/promises');
    return WebAssembly.compile(await readFile(url));
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`travik: cannot load ${url}: HTTP ${response.status}`);
  return WebAssembly.compile(await response.arrayBuffer());
}

async function instantiateCore() {
  const compiled = await compileWasm();
  return createCore({
    print() {},
    printErr() {},
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
      return {};
    },
  });
}

function loadCore() {
  if (!corePromise) {
    corePromise = instantiateCore().catch((error) => {
      corePromise = null;
      throw error;
    });
  }
  return corePromise;
}

// ---- Memory helpers -------------------------------------------------------------------

function outOfMemory() {
  return new Error('travik: out of memory');
}

// A NUL-terminated copy of `text` in the module's memory; the caller frees it.
function copyText(core, text) {
  const size = core.lengthBytesUTF8(text) + 1;
  const pointer = core._malloc(size);
  if (!pointer) throw outOfMemory();
  core.stringToUTF8(text, pointer, size);
  return pointer;
}

function checkPoints(points, what) {
  if (!Array.isArray(points)) throw new TypeError(`travik: ${what} must be an array of [x, y, t]`);
  for (const point of points) {
    if (!Array.isArray(point) && !ArrayBuffer.isView(point)) {
      throw new TypeError(`travik: each point of ${what} must be an array [x, y, t]`);
    }
  }
}

// x, y of each point of each list as doubles in the module's memory; the
// caller frees the block.
function copyPoints(core, lists) {
  let total = 0;
  for (const points of lists) total += points.length;
  const pointer = core._malloc(Math.max(1, total) * 16);
  if (!pointer) throw outOfMemory();
  const heap = core.HEAPF64;
  let at = pointer / 8;
  for (const points of lists) {
    for (const point of points) {
      heap[at++] = Number(point[0]);
      heap[at++] = Number(point[1]);
    }
  }
  return pointer;
}

// A result of the binding (tj_result_*) as a plain object.
function readResult(core, result, names, withCommit) {
  if (!result) throw outOfMemory();
  const heap = core.HEAPF64;
  const base = core._tj_result_p(result) / 8;
  const p = {};
  for (let g = 0; g < names.length; ++g) p[names[g]] = heap[base + g];
  p[NONE] = heap[base + names.length];
  const best = core._tj_result_best(result);
  const segments = [];
  const count = core._tj_result_segment_count(result);
  const ints = core.HEAP32;
  const at = core._tj_result_segments(result) / 4;
  for (let k = 0; k < count; ++k) {
    segments.push({
      symbol: String.fromCharCode(ints[at + 3 * k]),
      from: ints[at + 3 * k + 1],
      to: ints[at + 3 * k + 2],
    });
  }
  const out = {best: best >= 0 ? names[best] : null, p};
  if (withCommit) {
    const commit = core._tj_result_commit(result);
    out.commit = commit >= 0 ? names[commit] : null;
  }
  out.segments = segments;
  return out;
}

function confidenceOption(value) {
  const number = value === undefined ? 0 : Number(value);
  if (!(number >= 0 && number <= 1)) throw new RangeError('travik: minConfidence must be from 0 to 1');
  return number;
}

// ---- Recognizer ------------------------------------------------------------------------

class Stroke {
  #core;
  #handle;
  #names;
  #minConfidence;
  #forget;
  #ended = false;

  constructor(core, handle, names, minConfidence, forget) {
    this.#core = core;
    this.#handle = handle;
    this.#names = names;
    this.#minConfidence = minConfidence;
    this.#forget = forget;
  }

  #live(what) {
    if (!this.#handle) throw new Error(`travik: ${what} on a disposed stroke`);
    if (this.#ended) throw new Error(`travik: ${what} on a stroke that has ended`);
  }

  add(x, y, t = 0) {
    this.#live('add');
    const result = this.#core._tj_add(this.#handle, Number(x), Number(y), Number(t), this.#minConfidence);
    return readResult(this.#core, result, this.#names, true);
  }

  end() {
    this.#live('end');
    this.#ended = true;
    return readResult(this.#core, this.#core._tj_end(this.#handle, this.#minConfidence), this.#names, true);
  }

  dispose() {
    if (!this.#handle) return;
    this.#core._tj_free_stroke(this.#handle);
    this.#handle = 0;
    this.#forget(this);
  }
}

class Recognizer {
  #core;
  #handle;
  #names = [];
  #minConfidence;
  #strokes = new Set();

  constructor(core, handle, minConfidence) {
    this.#core = core;
    this.#handle = handle;
    this.#minConfidence = minConfidence;
    const count = core._tj_gesture_count(handle);
    for (let g = 0; g < count; ++g) this.#names.push(core.UTF8ToString(core._tj_gesture_name(handle, g)));
    this.gestures = this.#names.map((name) => ({name, words: []}));
    const words = core._tj_word_count(handle);
    for (let k = 0; k < words; ++k) {
      this.gestures[core._tj_word_gesture(handle, k)].words.push({
        word: core.UTF8ToString(core._tj_word(handle, k)),
        weight: core._tj_word_weight(handle, k),
      });
    }
    this.warnings = [];
    const warnings = core._tj_warning_count(handle);
    for (let k = 0; k < warnings; ++k) this.warnings.push(core.UTF8ToString(core._tj_warning(handle, k)));
    this.angles = core._tj_angles(handle);
    this.states = core._tj_states(handle);
  }

  #live(what) {
    if (!this.#handle) throw new Error(`travik: ${what} on a disposed recognizer`);
  }

  recognize(points) {
    this.#live('recognize');
    checkPoints(points, 'points');
    const core = this.#core;
    const xy = copyPoints(core, [points]);
    try {
      const result = core._tj_recognize(this.#handle, xy, points.length, this.#minConfidence);
      return readResult(core, result, this.#names, false);
    } finally {
      core._free(xy);
    }
  }

  begin() {
    this.#live('begin');
    const handle = this.#core._tj_begin(this.#handle);
    if (!handle) throw outOfMemory();
    const stroke = new Stroke(this.#core, handle, this.#names, this.#minConfidence,
        (done) => this.#strokes.delete(done));
    this.#strokes.add(stroke);
    return stroke;
  }

  dispose() {
    if (!this.#handle) return;
    for (const stroke of [...this.#strokes]) stroke.dispose();
    this.#core._tj_free_recognizer(this.#handle);
    this.#handle = 0;
  }
}

export async function createRecognizer(setText, options = {}) {
  if (typeof setText !== 'string') throw new TypeError('travik: the gesture set must be a string');
  const minConfidence = confidenceOption(options.minConfidence);
  const cost = options.cost === undefined ? NaN : Number(options.cost);
  if (options.cost !== undefined && !(cost >= 0 && Number.isFinite(cost))) {
    throw new RangeError('travik: cost must be a finite number >= 0');
  }
  const core = await loadCore();
  const text = copyText(core, setText);
  let handle;
  try {
    handle = core._tj_load(text, options.none === false ? 0 : 1, cost, options.yDown === false ? 0 : 1);
  } finally {
    core._free(text);
  }
  if (!handle) throw outOfMemory();
  if (!core._tj_ok(handle)) {
    const message = core.UTF8ToString(core._tj_error(handle));
    core._tj_free_recognizer(handle);
    throw new Error(`travik: the gesture set does not read: ${message}`);
  }
  const recognizer = new Recognizer(core, handle, minConfidence);
  if (recognizer.gestures.some((gesture) => gesture.name === NONE)) {
    recognizer.dispose();
    throw noneNameError();
  }
  return recognizer;
}

function noneNameError() {
  return new Error(`travik: a gesture may not be called "${NONE}": p.${NONE} is the share of no gesture`);
}

export async function learn(strokes, options = {}) {
  if (!Array.isArray(strokes)) throw new TypeError('travik: learn takes an array of {gesture, points}');
  for (const [k, stroke] of strokes.entries()) {
    if (stroke === null || typeof stroke !== 'object' || typeof stroke.gesture !== 'string') {
      throw new TypeError(`travik: stroke ${k} has no gesture name`);
    }
    checkPoints(stroke.points, `the points of stroke ${k}`);
  }
  // createRecognizer would refuse the set.
  if (strokes.some((stroke) => stroke.gesture === NONE)) throw noneNameError();
  // Unset options take the library's defaults (0 and NaN say so).
  const angles = options.angles === undefined ? 0 : options.angles;
  if (options.angles !== undefined && (!Number.isInteger(angles) || angles < 1 || angles > 100000)) {
    throw new RangeError('travik: angles must be an integer from 1 to 100000');
  }
  const runUnit = options.runUnit === undefined ? NaN : Number(options.runUnit);
  // Below 1 a run of angles would give more symbols than it has angles.
  if (options.runUnit !== undefined && !(Number.isFinite(runUnit) && (runUnit === 0 || runUnit >= 1))) {
    throw new RangeError('travik: runUnit must be 0 or a finite number >= 1');
  }
  const wordShare = options.wordShare === undefined ? NaN : Number(options.wordShare);
  if (options.wordShare !== undefined && !(wordShare > 0 && wordShare <= 1)) {
    throw new RangeError('travik: wordShare must be above 0 and at most 1');
  }
  const core = await loadCore();
  const blocks = [];
  try {
    const labels = [];
    for (const stroke of strokes) {
      labels.push(copyText(core, stroke.gesture));
      blocks.push(labels[labels.length - 1]);
    }
    const table = core._malloc(Math.max(1, strokes.length) * 8);
    if (!table) throw outOfMemory();
    blocks.push(table);
    const xy = copyPoints(core, strokes.map((stroke) => stroke.points));
    blocks.push(xy);
    const ints = core.HEAP32;
    strokes.forEach((stroke, k) => {
      ints[table / 4 + k] = labels[k];
      ints[table / 4 + strokes.length + k] = stroke.points.length;
    });
    const error = core._malloc(LOAD_ERROR_SIZE);
    if (!error) throw outOfMemory();
    blocks.push(error);
    const text = core._tj_learn(table, table + 4 * strokes.length, xy, strokes.length, angles, runUnit,
        wordShare, options.yDown === false ? 0 : 1, error);
    if (!text) {
      const message = core.UTF8ToString(error);
      if (message) throw new Error(`travik: the learned set cannot be written as a gesture set: ${message}`);
      throw outOfMemory();
    }
    blocks.push(text);
    return core.UTF8ToString(text);
  } finally {
    for (const block of blocks) core._free(block);
  }
}
