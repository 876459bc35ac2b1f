// Writes to standard output the module web/dist/sets.js: the gesture sets the
// page offers, gathered from the repository's examples, so that the page
// needs nothing outside its own folder.
//
//   examples/NAME/gestures.txt gesture sets as they are (`name word weight`),
//   examples/NAME/*.gestures   the first under the name NAME
//   examples/NAME/words.txt    dictionaries of the travik program, turned into
//                              gesture sets: each word is named after the
//                              example stroke beside it whose expected final
//                              answer is that word (square.txt -> "square"),
//                              else after what the table of the README beside
//                              it calls the word (| `9713` | diamond, ... |),
//                              else after its directions (RD -> right_down);
//                              the first of these names not taken yet
//
// Usage: node web/tools/make-sets.js REPOSITORY_ROOT > web/dist/sets.js
'use strict';
const fs = require('fs');
const path = require('path');

const root = process.argv[2] || path.join(__dirname, '..', '..');
const examples = path.join(root, 'examples');

// The words of a dictionary file: a count, then that many word/weight pairs.
function readDictionary(text) {
  const tokens = text.split(/\s+/).filter(Boolean);
  const count = Number.parseInt(tokens[0], 10);
  const words = [];
  for (let k = 0; k < count && 2 * k + 2 < tokens.length + 1; ++k) {
    if (tokens[1 + 2 * k] === undefined || tokens[2 + 2 * k] === undefined) break;
    words.push({word: tokens[1 + 2 * k], weight: tokens[2 + 2 * k]});
  }
  return words;
}

// The word a labeling spells: runs of one symbol collapsed, the root's `^`
// dropped.
function collapse(labeling) {
  return labeling.replace(/\^/g, '').replace(/(.)\1+/g, '$1');
}

// Names for the words of examples/NAME/: stroke X.txt whose X.out ends in a
// final answer that collapses to exactly one word names that word.
function strokeNames(dir, words) {
  const names = new Map();
  for (const file of fs.readdirSync(dir).sort()) {
    if (!file.endsWith('.out')) continue;
    const lines = fs.readFileSync(path.join(dir, file), 'utf8').trimEnd().split('\n');
    const answer = lines[lines.length - 1].trim();
    const spelt = collapse(answer);
    const matching = words.filter((w) => collapse(w.word) === spelt);
    if (matching.length === 1 && !names.has(matching[0].word)) {
      names.set(matching[0].word, file.slice(0, -'.out'.length));
    }
  }
  return names;
}

// Names for the words of examples/NAME/README.md: a table row "| `WORD` |
// NAME: or NAME, or NAME |" names WORD.
function readmeNames(dir) {
  const names = new Map();
  const file = path.join(dir, 'README.md');
  if (!fs.existsSync(file)) return names;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const row = line.match(/^\|\s*`([^`]+)`\s*\|\s*([^|:,]+)/);
    if (row) names.set(row[1], row[2].trim().toLowerCase().replace(/\s+/g, '_'));
  }
  return names;
}

const DIRECTIONS = {R: 'right', 9: 'up-right', U: 'up', 7: 'up-left', L: 'left', 1: 'down-left',
  D: 'down', 3: 'down-right', '*': 'any'};

// A word's name from its directions, "RD" -> "right_down".
function directionName(word) {
  return [...word].map((symbol) => DIRECTIONS[symbol] || symbol).join('_');
}

// The first name for each word among those of `sources` (maps from word to
// name) and its directions that no word before it took.
function wordNames(words, sources) {
  const taken = new Set();
  return words.map((w) => {
    const candidates = [...sources.map((names) => names.get(w.word)), directionName(w.word), w.word];
    const name = candidates.find((c) => c && !taken.has(c)) || `${w.word}_${taken.size}`;
    taken.add(name);
    return name;
  });
}

const sets = [];
for (const name of fs.readdirSync(examples).sort()) {
  const dir = path.join(examples, name);
  if (!fs.statSync(dir).isDirectory()) continue;
  for (const file of fs.readdirSync(dir).sort()) {
    if (file !== 'gestures.txt' && !file.endsWith('.gestures')) continue;
    const base = file === 'gestures.txt' ? name : file.slice(0, -'.gestures'.length);
    sets.push({
      id: base === name ? name : `${name}/${base}`,
      source: `examples/${name}/${file}`,
      text: fs.readFileSync(path.join(dir, file), 'utf8'),
    });
  }
  const dictionary = path.join(dir, 'words.txt');
  if (fs.existsSync(dictionary)) {
    const words = readDictionary(fs.readFileSync(dictionary, 'utf8'));
    const names = wordNames(words, [strokeNames(dir, words), readmeNames(dir)]);
    const width = Math.max(...names.map((name) => name.length));
    const lines = words.map((w, k) => `${names[k].padEnd(width)}  ${w.word.padEnd(8)} ${w.weight}`);
    sets.push({
      id: name,
      source: `examples/${name}/words.txt`,
      text: `# examples/${name}/words.txt as a gesture set\n${lines.join('\n')}\n`,
    });
  }
}

// The hand-written unistroke set first: the first one is what the page loads.
const first = (set) => (set.id.split('/')[0] === 'unistroke' ? 0 : 1);
sets.sort((a, b) => first(a) - first(b));
process.stdout.write(
    '// Generated by web/tools/make-sets.js from examples/: do not edit.\n' +
    `export const sets = ${JSON.stringify(sets, null, 1)};\n`);
