// The programs in WebAssembly against the native programs, under Node.js:
// travik and travik-gesture, built by web/build.sh into web/dist/, give the
// native output byte for byte.
//
// The native programs come from TRAVIK_NATIVE_BUILD (a CMake build folder
// holding travik and travik-gesture; default: the repository's build/).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const {ROOT, DIST, NATIVE, needNative, outcome, pooled, gestureSets, strokeFiles, readStrokes} =
    require('./support.js');

needNative();
if (!fs.existsSync(path.join(DIST, 'travik-cli.js'))) {
  throw new Error(`${DIST}/travik-cli.js is missing: run web/build.sh first`);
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

// ---- Gesture level: travik-gesture and the page's result path -------------------------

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

