// What the Node.js tests share: running the native and WebAssembly programs,
// the gesture sets and stroke files they are compared on.
'use strict';
const {execFile} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {promisify} = require('node:util');

const {shapes, strokeLine} = require('./strokes.js');

const ROOT = path.join(__dirname, '..', '..');
const DIST = path.join(__dirname, '..', 'dist');
// The native programs: a CMake build folder holding travik and travik-gesture.
const NATIVE = path.resolve(ROOT, process.env.TRAVIK_NATIVE_BUILD || 'build');
const run = promisify(execFile);

function needNative() {
  for (const name of ['travik', 'travik-gesture']) {
    const file = path.join(NATIVE, name);
    if (!fs.existsSync(file)) {
      throw new Error(`${file} is missing: build the native programs first (set TRAVIK_NATIVE_BUILD to their folder)`);
    }
  }
}

// stdout, stderr and exit status of one run; the WebAssembly programs run
// under node from the repository root, like the native ones.
async function outcome(program, args, options = {}) {
  const [file, argv] = program.endsWith('.js') ? [process.execPath, [program, ...args]] :
                                                 [program, args];
  try {
    const {stdout, stderr} = await run(file, argv, {cwd: ROOT, maxBuffer: 1 << 26, ...options});
    return {stdout, stderr, status: 0};
  } catch (error) {
    if (typeof error.code !== 'number') throw error;
    return {stdout: error.stdout, stderr: error.stderr, status: error.code};
  }
}

// Runs `jobs` (functions returning promises) a few at a time.
async function pooled(jobs, width = Math.max(2, Math.min(8, os.cpus().length))) {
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

// A set of our own (plain words of the shapes the tests draw).
const OWN_SET = `# the shapes of tests/strokes.js, on screen, y down
square    DRUL
l_shape   DR
triangle  1R7
zigzag    9393
circle    1D3R9U7L
`;

// Files of examples/*/ whose names pass `wanted`.
function exampleFiles(wanted) {
  const files = [];
  for (const name of fs.readdirSync(path.join(ROOT, 'examples')).sort()) {
    const sub = path.join(ROOT, 'examples', name);
    if (!fs.statSync(sub).isDirectory()) continue;
    for (const file of fs.readdirSync(sub).sort()) if (wanted(file)) files.push(path.join(sub, file));
  }
  return files;
}

// OWN_SET (written to `dir`) and every gesture set shipped under examples/.
function gestureSets(dir) {
  const own = path.join(dir, 'own.gestures');
  fs.writeFileSync(own, OWN_SET);
  return [own, ...exampleFiles((file) => file === 'gestures.txt' || file.endsWith('.gestures'))];
}

// The test strokes at three sizes and places, scribbles with a few seeds
// (written to `dir`), and every stroke file shipped under examples/.
function strokeFiles(dir) {
  const lines = [];
  for (const [name, make] of Object.entries(shapes)) {
    if (name === 'scribble') continue;
    for (const [x0, y0, size] of [[10, 10, 80], [200.5, 31.25, 300], [-40, 7, 17]]) {
      lines.push(strokeLine(name, make(x0, y0, size)));
    }
  }
  for (const seed of [1, 2, 3, 4, 5]) lines.push(strokeLine('scribble', shapes.scribble(0, 0, 200, seed)));
  const own = path.join(dir, 'own.tsv');
  fs.writeFileSync(own, `${lines.join('\n')}\n`);
  return [own, ...exampleFiles((file) => file.endsWith('.tsv'))];
}

// The strokes of a stroke file: {gesture, points: [[x, y, t], ...]}, and
// the subject where the line has one. A line is
// "gesture<TAB>points" or "subject<TAB>speed<TAB>gesture<TAB>repetition<TAB>points".
function readStrokes(file) {
  return fs.readFileSync(file, 'utf8').split('\n')
      .filter((l) => l.trim() && !l.startsWith('#'))
      .map((l) => {
        const fields = l.split('\t');
        const points = fields[fields.length - 1].trim().split(/ +/)
            .map((item) => item.split(',').map(Number));
        return fields.length < 5 ? {gesture: fields[0], points} : {subject: fields[0], gesture: fields[2], points};
      });
}

module.exports = {ROOT, DIST, NATIVE, needNative, outcome, pooled, OWN_SET, gestureSets,
  strokeFiles, readStrokes};
