// The npm package as a user gets it: the tarball of `make npm` installed into
// an empty folder and used there, from Node.js and from a page in headless
// Chromium. Its answers are those of the native travik-gesture.
//
// The tarball: TRAVIK_NPM_TARBALL, else the one build/travik-*.tgz. The native
// programs: TRAVIK_NATIVE_BUILD (see support.js).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const zlib = require('node:zlib');

const {serve} = require('../serve.js');
const {launch, watch} = require('./chromium.js');
const {ROOT, NATIVE, needNative, outcome, OWN_SET, gestureSets, strokeFiles, readStrokes} =
    require('./support.js');
const {shapes} = require('./strokes.js');

needNative();

function tarball() {
  if (process.env.TRAVIK_NPM_TARBALL) return path.resolve(process.env.TRAVIK_NPM_TARBALL);
  const dir = path.join(ROOT, 'build');
  const found = fs.existsSync(dir) ? fs.readdirSync(dir).filter((f) => /^travik-.*\.tgz$/.test(f)) : [];
  if (found.length !== 1) {
    throw new Error(`want one build/travik-*.tgz, found ${found.length}: run make npm (or set TRAVIK_NPM_TARBALL)`);
  }
  return path.join(dir, found[0]);
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'travik-npm-'));
const app = path.join(tmp, 'app');
const installed = path.join(app, 'node_modules', 'travik');
let travik;

test.before(async () => {
  fs.mkdirSync(app);
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', tarball()],
      {cwd: app, stdio: 'pipe'});
  travik = await import(pathToFileURL(path.join(installed, 'index.js')).href);
});
test.after(() => fs.rmSync(tmp, {recursive: true, force: true}));

// ---- The package -----------------------------------------------------------------------

test('the tarball installs the package alone, which imports by name', (t) => {
  assert.deepEqual(fs.readdirSync(installed).sort(),
      ['README.md', 'index.d.ts', 'index.js', 'package.json', 'travik-core.js', 'travik.wasm']);
  const meta = JSON.parse(fs.readFileSync(path.join(installed, 'package.json'), 'utf8'));
  assert.equal(meta.type, 'module');
  assert.equal(meta.types, './index.d.ts');
  const gzip = (file) => zlib.gzipSync(fs.readFileSync(path.join(installed, file)), {level: 9}).length;
  const parts = ['travik.wasm', 'travik-core.js', 'index.js'].map((file) => [file, gzip(file)]);
  const total = parts.reduce((sum, [, size]) => sum + size, 0);
  t.diagnostic(`gzip -9: ${parts.map(([file, size]) => `${file} ${size} B`).join(', ')}; ` +
      `together ${total} B; tarball ${fs.statSync(tarball()).size} B`);

  const script = "import * as travik from 'travik'; console.log(Object.keys(travik).sort().join(' '));";
  const stdout = execFileSync(process.execPath, ['--input-type=module', '-e', script], {cwd: app, encoding: 'utf8'});
  assert.equal(stdout, 'createRecognizer learn\n');
});

// A program written against the declarations, as a TypeScript user writes
// one; tsc --strict must accept it (and refuse the misuse at its end).
const TYPED = `import {createRecognizer, learn, type LiveResult, type Point, type Result} from 'travik';
const points: Point[] = [[0, 0, 0], [10, 0, 16]];
const r = await createRecognizer('a R\\n', {minConfidence: 0.5, none: true, yDown: true});
const result: Result = r.recognize(points);
const best: string | null = result.best;
const sum: number = result.p['a'] + result.p.none;
const first: {symbol: string; from: number; to: number} | undefined = result.segments[0];
const s = r.begin();
const live: LiveResult = s.add(1, 2, 3);
const commit: string | null = live.commit;
s.end();
s.dispose();
const names: string[] = r.gestures.map((g) => g.name + g.words[0].word + g.words[0].weight);
const counts: number = r.warnings.length + r.angles + r.states;
r.dispose();
const text: string = await learn([{gesture: 'a', points}], {angles: 16, runUnit: 1, wordShare: 1});
export {best, sum, first, commit, names, counts, text};
`;

test('the TypeScript declarations type a program that uses the package', () => {
  const tsc = path.join(__dirname, '..', 'node_modules', 'typescript', 'bin', 'tsc');
  const dir = path.join(app, 'typed');
  fs.mkdirSync(dir, {recursive: true});
  const options = ['--strict', '--noEmit', '--module', 'nodenext', '--moduleResolution', 'nodenext',
    '--target', 'es2022'];
  const check = (source) => {
    fs.writeFileSync(path.join(dir, 'use.mts'), source);
    try {
      execFileSync(process.execPath, [tsc, ...options, 'use.mts'], {cwd: dir, encoding: 'utf8'});
      return '';
    } catch (error) {
      return error.stdout || String(error);
    }
  };
  assert.equal(check(TYPED), '');
  assert.match(check(`${TYPED}r.recognize([['x', 1]]);\n`), /error TS2322/);
});

// ---- Against the native travik-gesture ---------------------------------------------------

// A line of travik-gesture recognize -k K: number, label, answer, then the
// best gestures with their confidences among the gestures, then "none P"
// when the set rejects.
function nativeLine(line) {
  const [, , answer, list] = line.split('\t');
  const items = list ? list.split(' ') : [];
  const matches = [];
  let none = null;
  for (let k = 0; k < items.length; k += 2) {
    if (items[k] === 'none' && k === items.length - 2) none = Number(items[k + 1]);
    else matches.push({name: items[k], confidence: Number(items[k + 1])});
  }
  return {answer, matches, none};
}

// Printed with 4 decimals.
const close = (a, b) => Math.abs(a - b) <= 0.00005 + 1e-12;

test('recognize gives the answers of travik-gesture recognize, with and without none', async () => {
  const files = strokeFiles(tmp);
  for (const set of gestureSets(tmp)) {
    const text = fs.readFileSync(set, 'utf8');
    for (const none of [false, true]) {
      const r = await travik.createRecognizer(text, {none});
      // Without none, as a set whose strokes are never none.
      let file = set;
      if (!none) {
        file = path.join(tmp, `${path.basename(set)}.never-none`);
        fs.writeFileSync(file, `${text}\n@none 0\n`);
      }
      const names = r.gestures.map((g) => g.name);
      for (const strokes of files) {
        const {stdout} = await outcome(path.join(NATIVE, 'travik-gesture'), ['recognize', '-k', '3', file, strokes]);
        const expected = stdout.trimEnd().split('\n');
        readStrokes(strokes).forEach((stroke, k) => {
          const where = `${path.basename(file)} ${path.basename(strokes)} stroke ${k + 1}`;
          const native = nativeLine(expected[k]);
          const result = r.recognize(stroke.points);
          assert.equal(result.best === null ? 'none' : result.best, native.answer, where);
          // The best three, where they are told apart at the printed digits.
          const ranked = names.map((name, i) => ({name, i, p: result.p[name]}))
              .sort((x, y) => y.p - x.p || x.i - y.i);
          native.matches.forEach((m, i) => {
            if (m.confidence > 0.0001) assert.equal(ranked[i].name, m.name, `${where}: match ${i + 1}`);
            if (native.none === null) return;
            const confidence = result.p[m.name] / (1 - result.p.none);
            assert.ok(close(confidence, m.confidence), `${where}: ${m.name} ${confidence} ${m.confidence}`);
          });
          if (native.none !== null) {
            assert.ok(close(result.p.none, native.none), `${where}: none ${result.p.none} ${native.none}`);
          }
          const sum = Object.values(result.p).reduce((a, b) => a + b, 0);
          assert.ok(Math.abs(sum - 1) < 1e-9, `${where}: p sums to ${sum}`);
        });
      }
      r.dispose();
    }
  }
});

test('add and end give the live readings of travik-gesture follow --json', async () => {
  const set = path.join(ROOT, 'examples', 'unistroke', 'gestures.txt');
  const r = await travik.createRecognizer(fs.readFileSync(set, 'utf8'));
  // The program prints 4 significant digits, and every gesture from 0.01.
  const near = (a, b) => Math.abs(a - b) <= 5e-4 * Math.max(Math.abs(b), 1e-300) + 1e-12;
  for (const file of ['drawn.tsv', 'outlines.tsv']) {
    const strokes = path.join(ROOT, 'examples', 'unistroke', file);
    const {stdout, status} = await outcome(path.join(NATIVE, 'travik-gesture'), ['follow', '--json', set, strokes]);
    assert.equal(status, 0);
    const lines = stdout.trimEnd().split('\n').map((line) => JSON.parse(line));
    readStrokes(strokes).forEach((stroke, k) => {
      const s = r.begin();
      const readings = [...stroke.points.map(([x, y, t]) => s.add(x, y, t)), s.end()];
      s.dispose();
      const expected = lines.filter((line) => line.stroke === k + 1);
      assert.equal(readings.length, expected.length, `${file} stroke ${k + 1}`);
      readings.forEach((reading, i) => {
        const line = expected[i];
        const where = `${file} stroke ${k + 1} ${line.final ? 'pen-up' : `sample ${line.sample}`}`;
        assert.equal(reading.best, line.best, where);
        assert.equal(reading.commit, line.commit, where);
        assert.deepEqual(reading.segments.map((g) => [g.symbol, g.from, g.to]), line.segments, where);
        for (const [name, p] of Object.entries(reading.p)) {
          if (name in line.p) assert.ok(near(p, line.p[name]), `${where}: p.${name} ${p} ${line.p[name]}`);
          else assert.ok(p < 0.01, `${where}: p.${name} ${p} not printed`);
        }
      });
    });
  }
  r.dispose();
});

test('learn gives the set travik-gesture learn writes', async () => {
  // Five strokes of each gesture by one person, from which a set chooses
  // its proportion weight.
  const five = path.join(tmp, 'five.tsv');
  const lines = fs.readFileSync(path.join(ROOT, 'data', 'unistroke', 'strokes.tsv'), 'utf8').split('\n');
  fs.writeFileSync(five, `${lines.filter((line) => /^1\tfast\t[^\t]+\t[1-5]\t/.test(line)).join('\n')}\n`);
  assert.equal(readStrokes(five).length, 80);
  for (const file of [...strokeFiles(tmp), five]) {
    const strokes = readStrokes(file);
    for (const [options, args] of [[{}, []], [{angles: 24, runUnit: 2, wordShare: 1}, ['-n', '24', '-r', '2', '-w', '1']]]) {
      const {stdout, status} = await outcome(path.join(NATIVE, 'travik-gesture'), ['learn', ...args, file]);
      assert.equal(status, 0);
      assert.equal(await travik.learn(strokes, options), stdout, `${path.basename(file)} ${args.join(' ')}`);
    }
  }
});

// ---- The live path and the objects' lives ---------------------------------------------------

test('a stroke fed sample by sample ends in the result of the finished stroke', async () => {
  const r = await travik.createRecognizer(OWN_SET);
  const square = shapes.square(20, 20, 200).map(([x, y], k) => [x, y, 16 * k]);
  // The segments tile the samples read so far: from the first, each one
  // beginning where the one before ended.
  const tiles = (segments, last) => {
    assert.equal(segments[0].from, 0);
    for (let k = 1; k < segments.length; ++k) assert.equal(segments[k].from, segments[k - 1].to);
    assert.ok(segments[segments.length - 1].to <= last);
  };
  const s = r.begin();
  let live;
  let commit = null;
  for (const [k, [x, y, t]] of square.entries()) {
    live = s.add(x, y, t);
    assert.deepEqual(Object.keys(live), ['best', 'p', 'commit', 'segments']);
    assert.deepEqual(Object.keys(live.p), [...r.gestures.map((g) => g.name), 'none']);
    const sum = Object.values(live.p).reduce((a, b) => a + b, 0);
    assert.ok(Math.abs(sum - 1) < 1e-9, `sample ${k}: p sums to ${sum}`);
    if (live.segments.length) tiles(live.segments, k);
    // Once given, the commit stays.
    if (commit !== null) assert.equal(live.commit, commit, `sample ${k}`);
    commit = live.commit;
  }
  assert.equal(live.best, 'square');
  assert.ok(commit === null || commit === 'square', commit);
  assert.equal(live.segments.map((g) => g.symbol).join(''), 'DRUL');
  const end = s.end();
  assert.deepEqual(end, {...r.recognize(square), commit: 'square'});
  tiles(end.segments, square.length - 1);
  assert.equal(end.segments[end.segments.length - 1].to, square.length - 1);
  assert.throws(() => s.add(1, 2, 3), /ended/);
  s.dispose();
  s.dispose();

  // Disposing the recognizer disposes its strokes; both refuse to be used.
  const open = r.begin();
  open.add(0, 0, 0);
  r.dispose();
  assert.throws(() => open.add(1, 1, 1), /disposed stroke/);
  assert.throws(() => r.recognize(square), /disposed recognizer/);
  assert.throws(() => r.begin(), /disposed recognizer/);
  r.dispose();
});

test('strokes that are no gesture of the set are none, and the shapes stay theirs', async () => {
  const unistroke = await travik.createRecognizer(
      fs.readFileSync(path.join(ROOT, 'examples', 'unistroke', 'gestures.txt'), 'utf8'));
  for (const seed of [1, 2, 3, 4, 5]) {
    const result = unistroke.recognize(shapes.scribble(0, 0, 300, seed));
    assert.equal(result.best, null, `scribble ${seed}`);
    assert.ok(Object.values(result.p).every((p) => p <= result.p.none), `scribble ${seed}`);
  }
  // A tap is none for certain, however well its few pixels fit a gesture.
  const tap = unistroke.recognize(shapes.l(0, 0, 8));
  assert.equal(tap.best, null);
  assert.equal(tap.p.none, 1);
  unistroke.dispose();
  const r = await travik.createRecognizer(OWN_SET);
  const plain = await travik.createRecognizer(OWN_SET, {none: false});
  for (const [shape, name] of [['square', 'square'], ['l', 'l_shape'], ['zigzag', 'zigzag']]) {
    const points = shapes[shape](0, 0, 300);
    assert.equal(r.recognize(points).best, name, shape);
    assert.equal(plain.recognize(points).best, name, shape);
    assert.equal(plain.recognize(points).p.none, 0, shape);
    // Among the gestures the shape keeps its share.
    const withNone = r.recognize(points).p;
    assert.ok(Math.abs(withNone[name] / (1 - withNone.none) - plain.recognize(points).p[name]) < 1e-9, shape);
  }
  // The false-accept cost decides, not the probabilities: a high one
  // rejects the square, from the options or from the set's own line.
  const square = shapes.square(0, 0, 300);
  const strict = await travik.createRecognizer(OWN_SET, {cost: 1e6});
  const strictSquare = await travik.createRecognizer(`${OWN_SET}@cost square 1e6\n`);
  assert.deepEqual(strict.recognize(square).p, r.recognize(square).p);
  assert.equal(strict.recognize(square).best, null);
  assert.equal(strictSquare.recognize(square).best, null);
  assert.equal(strictSquare.recognize(shapes.l(0, 0, 300)).best, 'l_shape');
  await assert.rejects(travik.createRecognizer(OWN_SET, {cost: -1}), RangeError);
  // Below minConfidence the best is null, the probabilities the same.
  const sure = await travik.createRecognizer(OWN_SET, {minConfidence: 0.999});
  assert.deepEqual(sure.recognize(square), {...r.recognize(square), best: null});
  sure.dispose();
  strict.dispose();
  strictSquare.dispose();
  // Empty and degenerate strokes reach no gesture: all none.
  for (const points of [[], [[5, 5, 0]], [[5, 5, 0], [5, 5, 9]], [[NaN, 1], [Infinity, 2]]]) {
    assert.deepEqual(r.recognize(points), {best: null, p: {...plain.recognize(points).p, none: 1}, segments: []});
  }
  r.dispose();
  plain.dispose();
});

test('bad input is refused with a clear error, and nothing is printed', async (t) => {
  const printed = [];
  for (const method of ['log', 'info', 'warn', 'error', 'debug']) {
    t.mock.method(console, method, (...args) => printed.push(args.join(' ')));
  }
  await assert.rejects(travik.createRecognizer('box DRUL 1 2\n'), /does not read: line 1/);
  await assert.rejects(travik.createRecognizer('none R\n'), /may not be called "none"/);
  await assert.rejects(travik.createRecognizer(42), TypeError);
  await assert.rejects(travik.createRecognizer('a R\n', {minConfidence: 2}), RangeError);
  await assert.rejects(travik.learn('a R'), TypeError);
  await assert.rejects(travik.learn([{points: []}]), /no gesture name/);
  await assert.rejects(travik.learn([{gesture: 'a', points: [[0, 0], [1, 0]]}], {angles: 0}), RangeError);
  await assert.rejects(travik.learn([{gesture: 'a', points: [[0, 0]]}], {runUnit: -1}), RangeError);
  await assert.rejects(travik.learn([{gesture: 'a', points: [[0, 0]]}], {runUnit: 0.5}), RangeError);
  // Regressions: a set whose text did not read back as itself was handed out,
  // and a word of 8 000 symbols overflowed the call stack.
  const line = [[0, 0], [10, 0], [20, 0], [30, 0]];
  await assert.rejects(travik.learn([{gesture: '#x', points: line}]), /cannot be written.*begins with #/);
  await assert.rejects(travik.learn([{gesture: 'a b', points: line}]), /cannot be written.*white space/);
  await assert.rejects(travik.learn([{gesture: 'none', points: line}]), /may not be called "none"/);
  await assert.rejects(travik.learn([{gesture: 'a', points: line}], {angles: 2000}),
      /cannot be written.*longer than 999 symbols/);
  await assert.rejects(travik.createRecognizer(`a ${'R'.repeat(8000)}\n`),
      /does not read: line 1: word is longer than 999 symbols/);
  await assert.rejects(travik.learn([{gesture: 'a', points: [[0, 0]]}], {wordShare: 0}), RangeError);
  const r = await travik.createRecognizer('box DRUL\nbox D\nell DR\nbad DX\n');
  assert.deepEqual(r.gestures, [{name: 'box', words: [{word: 'DRUL', weight: 1}, {word: 'D', weight: 1}]},
    {name: 'ell', words: [{word: 'DR', weight: 1}]}, {name: 'bad', words: [{word: 'DX', weight: 1}]}]);
  assert.equal(r.warnings.length, 2);
  assert.match(r.warnings.join('\n'), /DX/);
  assert.throws(() => r.recognize('DRUL'), TypeError);
  assert.throws(() => r.recognize([1, 2]), TypeError);
  r.dispose();
  assert.deepEqual(printed, []);
});

// ---- In a browser ------------------------------------------------------------------------------

// A page of the app folder that imports the installed package by name,
// through an import map, as a page without a bundler does.
const PAGE = `<!doctype html>
<meta charset="utf-8">
<link rel="icon" href="data:,">
<script type="importmap">{"imports": {"travik": "./node_modules/travik/index.js"}}</script>
<script type="module">
import {createRecognizer, learn} from 'travik';
window.travik = {createRecognizer, learn};
// Feeds every sample of every stroke to add, read-outs included: the
// readings, and the time of the fastest of five rounds, since the machine
// may be busy with other work.
window.feed = (r, strokes) => {
  let ms = Infinity;
  let lives;
  for (let round = 0; round < 5; ++round) {
    lives = [];
    const started = performance.now();
    for (const stroke of strokes) {
      const s = r.begin();
      let live;
      for (const [x, y, time] of stroke.points) live = s.add(x, y, time);
      lives.push({live, end: s.end()});
      s.dispose();
    }
    ms = Math.min(ms, performance.now() - started);
  }
  return {lives, ms, events: strokes.reduce((sum, s) => sum + s.points.length, 0)};
};
document.body.dataset.ready = 'yes';
</script>
<body></body>
`;

test('the package works in headless Chromium as in Node.js', async (t) => {
  fs.writeFileSync(path.join(app, 'index.html'), PAGE);
  const {server, url} = await serve(0, app);
  const browser = await launch();
  const problems = [];
  try {
    const page = await browser.newPage();
    watch(page, problems);
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.ready === 'yes');

    const setText = fs.readFileSync(path.join(ROOT, 'examples', 'unistroke', 'gestures.txt'), 'utf8');
    const strokes = readStrokes(path.join(ROOT, 'examples', 'unistroke', 'drawn.tsv'));
    const inPage = await page.evaluate(async ({setText, strokes}) => {
      const r = await window.travik.createRecognizer(setText);
      const results = strokes.map((s) => r.recognize(s.points));
      const fed = window.feed(r, strokes);
      r.dispose();
      return {results, ...fed, learned: await window.travik.learn(strokes)};
    }, {setText, strokes});
    const r = await travik.createRecognizer(setText);
    assert.deepEqual(inPage.results, strokes.map((s) => r.recognize(s.points)));
    // The same live readings as in Node.js, and the finished strokes' answers.
    inPage.lives.forEach(({live, end}, k) => {
      const s = r.begin();
      let here;
      for (const [x, y, time] of strokes[k].points) here = s.add(x, y, time);
      assert.deepEqual(live, here, `stroke ${k + 1}`);
      assert.deepEqual(end, s.end(), `stroke ${k + 1}`);
      assert.equal(end.best, strokes[k].gesture, `stroke ${k + 1}`);
      s.dispose();
    });
    r.dispose();
    assert.equal(inPage.learned, await travik.learn(strokes));
    const cost = ({events, ms}) => `${((1000 * ms) / events).toFixed(1)} µs per event`;
    t.diagnostic(`Chromium, add with its read-outs, hand-written 16-gesture set: ${cost(inPage)} ` +
        `(${inPage.events} events of examples/unistroke/drawn.tsv)`);

    // A set learned from 9 examples per gesture of subject 1 of the shipped
    // strokes, fed the strokes of subject 2.
    const logged = readStrokes(path.join(ROOT, 'data', 'unistroke', 'strokes.tsv'));
    const taken = new Map();
    const examples = logged.filter((s) => s.subject === '1' &&
        taken.set(s.gesture, (taken.get(s.gesture) || 0) + 1).get(s.gesture) <= 9);
    const drawn = logged.filter((s) => s.subject === '2');
    const learned = await page.evaluate(async ({examples, drawn}) => {
      const r = await window.travik.createRecognizer(await window.travik.learn(examples));
      const fed = window.feed(r, drawn);
      r.dispose();
      return {ms: fed.ms, events: fed.events, right: fed.lives.filter((l, k) => l.end.best === drawn[k].gesture).length};
    }, {examples, drawn});
    t.diagnostic(`Chromium, set learned from ${examples.length} strokes (T = 9): ${cost(learned)} ` +
        `(${learned.events} events of ${drawn.length} strokes of subject 2, another person; ` +
        `${learned.right} recognised at pen-up, the others wrong or none)`);
  } finally {
    await browser.close();
    await new Promise((resolve) => server.close(resolve));
  }
  assert.deepEqual(problems, []);
});
