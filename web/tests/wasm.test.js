// The WebAssembly build against the native build, under Node.js.
//
// The native programs come from TRAVIK_NATIVE_BUILD (a CMake build folder
// holding travik and travik-gesture; default: the repository's build/). The
// WebAssembly ones from web/dist/ (web/build.sh).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const {execFile} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {promisify} = require('node:util');

const TravikWeb = require('../travik-web.js');
const {shapes, strokeLine} = require('./strokes.js');

const ROOT = path.join(__dirname, '..', '..');
const DIST = path.join(__dirname, '..', 'dist');
const NATIVE = path.resolve(ROOT, process.env.TRAVIK_NATIVE_BUILD || 'build');
const run = promisify(execFile);

for (const [what, file] of [['the native travik', path.join(NATIVE, 'travik')],
  ['the native travik-gesture', path.join(NATIVE, 'travik-gesture')],
  ['web/build.sh output', path.join(DIST, 'travik-cli.js')]]) {
  if (!fs.existsSync(file)) {
    throw new Error(`${file} is missing: build ${what} first (set TRAVIK_NATIVE_BUILD to its folder)`);
  }
}

// stdout, stderr and exit status of one run; the WebAssembly programs run
// under node from the repository root, like the native ones.
async function outcome(program, args) {
  const [file, argv] = program.endsWith('.js') ? [process.execPath, [program, ...args]] :
                                                 [program, args];
  try {
    const {stdout, stderr} = await run(file, argv, {cwd: ROOT, maxBuffer: 1 << 26});
    return {stdout, stderr, status: 0};
  } catch (error) {
    if (typeof error.code !== 'number') throw error;
    return {stdout: error.stdout, stderr: error.stderr, status: error.code};
  }
}

// Runs `jobs` (functions returning promises) a few at a time.
async function pooled(jobs, width = Math.max(2, os.cpus().length)) {
  const results = new Array(jobs.length);
  let next = 0;
  await Promise.all(Array.from({length: Math.min(width, jobs.length)}, async () => {
    while (next < jobs.length) {
      const k = next++;
      results[k] = await jobs[k]();
    }
  }));
  return results;
}

function rel(...parts) {
  return path.join(...parts).slice(ROOT.length + 1);
}

// Every example stroke beside its dictionary: examples/NAME/words.txt and X.txt.
function exampleRuns() {
  const runs = [];
  for (const name of fs.readdirSync(path.join(ROOT, 'examples')).sort()) {
    const dir = path.join(ROOT, 'examples', name);
    if (!fs.existsSync(path.join(dir, 'words.txt'))) continue;
    for (const file of fs.readdirSync(dir).sort()) {
      if (file.endsWith('.txt') && file !== 'words.txt') {
        runs.push([rel(dir, 'words.txt'), rel(dir, file)]);
      }
    }
  }
  return runs;
}

// The program's fixtures: every dictionary over a few observation files and
// every observation file over one dictionary, faulty files included.
function fixtureRuns() {
  const dir = path.join(ROOT, 'tests', 'fixtures');
  const files = fs.readdirSync(dir).sort();
  const dicts = files.filter((f) => f.endsWith('.dict')).map((f) => rel(dir, f));
  const obs = files.filter((f) => f.endsWith('.obs')).map((f) => rel(dir, f));
  const runs = [];
  for (const d of dicts) {
    for (const o of ['ok_58_523.obs', 'ok_huge_angles.obs', 'ok_layout.obs', 'ok_wrapped.obs']) {
      runs.push([d, rel(dir, o)]);
    }
  }
  for (const o of obs) runs.push([rel(dir, 'ok_rul.dict'), o]);
  return runs.filter(([d, o]) => fs.existsSync(path.join(ROOT, d)) && fs.existsSync(path.join(ROOT, o)));
}

test('the travik program gives the same output in WebAssembly as natively', async () => {
  const runs = [...exampleRuns(), ...fixtureRuns()];
  assert.ok(runs.length >= 20, `only ${runs.length} runs found`);
  const native = path.join(NATIVE, 'travik');
  const wasm = path.join(DIST, 'travik-cli.js');
  const pairs = await pooled(runs.flatMap(([dict, obs]) => [
    () => outcome(native, [dict, obs, '-v']),
    () => outcome(wasm, [dict, obs, '-v']),
  ]));
  for (let k = 0; k < runs.length; ++k) {
    assert.deepEqual(pairs[2 * k + 1], pairs[2 * k], `travik ${runs[k].join(' ')} -v`);
  }
});

let travik;
test.before(async () => {
  travik = await TravikWeb.open(require(path.join(DIST, 'travik-node.js')));
});

test("the page's decoding gives the native program's labelings on the example strokes", async () => {
  const runs = exampleRuns();
  const outputs = await pooled(runs.map(([dict, obs]) =>
    () => outcome(path.join(NATIVE, 'travik'), [dict, obs, '-v'])));
  runs.forEach(([dict, obs], k) => {
    const lines = outputs[k].stdout.trimEnd().split('\n');
    const guesses = lines.filter((l) => l.startsWith('best guess, ')).map((l) => l.replace(/^best guess, \d+: /, ''));
    const final = lines[lines.length - 1].slice(2);
    const tokens = fs.readFileSync(path.join(ROOT, obs), 'utf8').split(/\s+/).filter(Boolean);
    const angles = tokens.slice(1, 1 + Number.parseInt(tokens[0], 10)).map(Number);
    const decoded = travik.decodeDictionary(fs.readFileSync(path.join(ROOT, dict), 'utf8'), angles);
    assert.equal(decoded.ok, true, decoded.error);
    assert.deepEqual(decoded.guesses, guesses, `${obs}: labelings so far`);
    assert.equal(decoded.final, final, `${obs}: final answer`);
  });
});

test('a faulty dictionary is refused with the reader\'s message', () => {
  const decoded = travik.decodeDictionary('2\nRU 1\nRX 1\n', [0]);
  assert.equal(decoded.ok, false);
  assert.match(decoded.error, /pair 2 of 2: word "RX" holds the byte 0x58/);
});

// ---- Gesture level: travik-gesture and the page's result path -------------------------

// A set of our own (plain words of the shapes the tests draw) and every
// gesture set shipped under examples/.
const OWN_SET = `# the shapes of tests/strokes.js, on screen, y down
square    DRUL
l_shape   DR
triangle  1R7
zigzag    9393
circle    1D3R9U7L
`;

function gestureSets(dir) {
  const sets = [path.join(dir, 'own.gestures')];
  fs.writeFileSync(sets[0], OWN_SET);
  for (const name of fs.readdirSync(path.join(ROOT, 'examples')).sort()) {
    const sub = path.join(ROOT, 'examples', name);
    if (!fs.statSync(sub).isDirectory()) continue;
    for (const file of fs.readdirSync(sub).sort()) {
      if (file === 'gestures.txt' || file.endsWith('.gestures')) sets.push(path.join(sub, file));
    }
  }
  return sets;
}

// The test strokes at three sizes and places, scribbles with a few seeds,
// and the strokes of every stroke file shipped under examples/.
function strokeFiles(dir) {
  const lines = [];
  for (const [name, make] of Object.entries(shapes)) {
    if (name === 'scribble') continue;
    for (const [x0, y0, size] of [[10, 10, 80], [200.5, 31.25, 300], [-40, 7, 17]]) {
      lines.push(strokeLine(name, make(x0, y0, size)));
    }
  }
  for (const seed of [1, 2, 3, 4, 5]) lines.push(strokeLine('scribble', shapes.scribble(0, 0, 200, seed)));
  const files = [path.join(dir, 'own.tsv')];
  fs.writeFileSync(files[0], `${lines.join('\n')}\n`);
  for (const name of fs.readdirSync(path.join(ROOT, 'examples')).sort()) {
    const sub = path.join(ROOT, 'examples', name);
    if (!fs.statSync(sub).isDirectory()) continue;
    for (const file of fs.readdirSync(sub).sort()) {
      if (file.endsWith('.tsv')) files.push(path.join(sub, file));
    }
  }
  return files;
}

function readStrokes(file) {
  return fs.readFileSync(file, 'utf8').split('\n')
      .filter((l) => l.trim() && !l.startsWith('#'))
      .map((l) => {
        const fields = l.split('\t');
        const points = fields[fields.length - 1].trim().split(/ +/)
            .map((item) => item.split(',').slice(0, 2).map(Number));
        return {points};
      });
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'travik-web-'));
test.after(() => fs.rmSync(tmp, {recursive: true, force: true}));

test('travik-gesture gives the same output in WebAssembly as natively', async (t) => {
  const gestureCli = path.join(DIST, 'travik-gesture-cli.js');
  const native = path.join(NATIVE, 'travik-gesture');
  const sets = gestureSets(tmp);
  const strokes = strokeFiles(tmp);
  const commands = [];
  for (const set of sets) {
    commands.push(['check', set], ['dictionary', set], ['dictionary', '--plain', set]);
    for (const file of strokes) {
      commands.push(['recognize', '-k', '5', set, file], ['recognize', '-n', '32', '-t', '0.5', set, file]);
    }
  }
  for (const file of strokes) commands.push(['learn', file], ['learn', '-n', '24', '-r', '2', file]);
  const results = await pooled(commands.flatMap((args) => [
    () => outcome(native, args), () => outcome(gestureCli, args)]));
  commands.forEach((args, k) => {
    assert.deepEqual(results[2 * k + 1], results[2 * k], `travik-gesture ${args.join(' ')}`);
  });

  // Angles come from atan2 and hypot, which the C libraries of the two
  // builds (glibc natively, musl in WebAssembly) round differently in the
  // last bit; through the resampling of a stroke that grows to some 1e-13
  // radians (seen: 6.4e-14 at a spacing of 2 pixels).
  await t.test('angles of the strokes agree to 1e-12 radians', async () => {
    const file = strokes[0];
    const count = readStrokes(file).length;
    const jobs = [];
    for (let n = 1; n <= count; ++n) {
      for (const option of [['-n', '16'], ['-n', '64'], ['-s', '7'], ['-s', '2']]) {
        jobs.push([...option, file, String(n)]);
      }
    }
    const outputs = await pooled(jobs.flatMap((args) => [
      () => outcome(native, ['angles', ...args]), () => outcome(gestureCli, ['angles', ...args])]));
    let worst = 0;
    jobs.forEach((args, k) => {
      const a = outputs[2 * k].stdout.trim().split('\n').map(Number);
      const b = outputs[2 * k + 1].stdout.trim().split('\n').map(Number);
      assert.equal(b.length, a.length, `angles ${args.join(' ')}: count`);
      assert.equal(b[0], a[0], `angles ${args.join(' ')}: count`);
      for (let i = 1; i < a.length; ++i) worst = Math.max(worst, Math.abs(a[i] - b[i]));
    });
    assert.ok(worst <= 1e-12, `angles differ by up to ${worst} radians`);
  });
});

// The "none of these" gesture as a line of a set file: the word `*` with 10
// times the mean weight of the set's words, summed in file order as the
// binding sums them.
function withReject(info, text) {
  const weights = info.gestures.slice(0, info.reject).flatMap((g) => g.words.map((w) => w.weight));
  // The binding adds the weights in word order, which a gesture's several
  // lines would interleave; the sets here have one line per gesture.
  const total = weights.reduce((sum, w) => sum + w, 0);
  return `${text}\nnone_of_these * ${10 * (total / weights.length)}\n`;
}

test("the page's result of a finished stroke is travik-gesture's, with and without rejecting", async () => {
  const sets = gestureSets(tmp);
  const files = strokeFiles(tmp);
  for (const set of sets) {
    const text = fs.readFileSync(set, 'utf8');
    for (const reject of [0, 10]) {
      const info = travik.load(text, reject);
      assert.equal(info.ok, true, `${set}: ${info.error}`);
      assert.equal(info.reject, reject ? info.gestures.length - 1 : -1);
      let file = set;
      if (reject) {
        file = path.join(tmp, `${path.basename(set)}.reject`);
        fs.writeFileSync(file, withReject(info, text));
      }
      const names = info.gestures.map((g, k) => (k === info.reject ? 'none_of_these' : g.name));
      for (const strokes of files) {
        const {stdout} = await outcome(path.join(NATIVE, 'travik-gesture'),
            ['recognize', '-k', '3', '-t', '0.5', file, strokes]);
        const expected = stdout.trimEnd().split('\n');
        readStrokes(strokes).forEach((stroke, k) => {
          const result = travik.recognize(stroke.points, 0, 0.5, 3);
          const best = result.best >= 0 ? names[result.best] : 'none';
          const matches = result.matches.map((m) => `${names[m.gesture]} ${m.confidence.toFixed(4)}`);
          const where = `${path.basename(file)} ${path.basename(strokes)} stroke ${k + 1}`;
          const [, , nativeBest, nativeMatches] = expected[k].split('\t');
          assert.equal(best, nativeBest, where);
          assert.equal(matches.join(' '), nativeMatches, where);
        });
      }
    }
  }
});

test('rejecting turns scribbles into "none of these" and leaves the shapes', () => {
  const info = travik.load(OWN_SET, 10);
  const names = info.gestures.map((g) => g.name);
  assert.equal(names[info.reject], 'none of these');
  for (const seed of [1, 2, 3, 4, 5]) {
    const result = travik.recognize(shapes.scribble(0, 0, 300, seed), 0, 0.5, 0);
    assert.equal(names[result.best], 'none of these', `scribble ${seed}`);
  }
  const plain = travik.load(OWN_SET, 0);
  assert.equal(plain.reject, -1);
  for (const shape of ['square', 'l', 'zigzag']) {
    travik.load(OWN_SET, 0);
    const without = travik.recognize(shapes[shape](0, 0, 300), 0, 0.5, 1);
    travik.load(OWN_SET, 10);
    const with_ = travik.recognize(shapes[shape](0, 0, 300), 0, 0.5, 1);
    assert.equal(with_.best, without.best, shape);
    assert.ok(Math.abs(with_.matches[0].confidence - without.matches[0].confidence) < 0.05, shape);
  }
  // A set with a word of `*` alone has its own; none is added.
  assert.equal(travik.load('scribble *\nline R\n', 10).reject, -1);
});

test('a stroke drawn point by point ends in the result of the finished stroke', () => {
  const info = travik.load(OWN_SET);
  assert.equal(info.ok, true);
  const square = shapes.square(20, 20, 200);
  assert.equal(travik.begin(5), true);
  let live;
  for (const [x, y] of square) live = travik.point(x, y, 5);
  // 800 pixels of path at 5 pixels per angle.
  assert.equal(live.angles, 160);
  assert.equal(live.labeling.length, 160);
  assert.match(live.labeling, /^D+R+U+L+$/);
  // The square's own word is the best; the words that turn elsewhere are out.
  const reachable = live.reachable.map((h) => info.gestures[h.gesture].name);
  assert.deepEqual(live.reachable[0], {gesture: 0, gap: 0});
  for (const name of ['l_shape', 'triangle', 'zigzag']) assert.ok(!reachable.includes(name), name);
  const end = travik.end(0.5, 0);
  assert.equal(end.live.labeling.length, end.live.angles);
  assert.deepEqual(end, {live: end.live, ...travik.recognize(square, 0, 0.5, 0)});
  assert.equal(info.gestures[end.best].name, 'square');
  assert.equal(end.angles, 16);
  assert.match(end.labeling, /^D+R+U+L+$/);
  // A second end without a new stroke has nothing to end.
  assert.equal(travik.end(0.5, 0), null);
});

test('a faulty gesture set is refused and the loaded one stays', () => {
  assert.equal(travik.load(OWN_SET).ok, true);
  const refused = travik.load('square DRUL 1 extra\n');
  assert.equal(refused.ok, false);
  assert.match(refused.error, /line 1/);
  const result = travik.recognize(shapes.square(0, 0, 100), 0, 0.5, 1);
  assert.equal(result.best, 0);
});
