// The page in a real browser: Debian's Chromium, headless, driven by
// playwright-core. Strokes are drawn with synthetic pointer input (mouse
// events, and pen and touch input through the DevTools protocol).
//
// Needs web/dist/ (web/build.sh) and `chromium` on PATH. A screenshot of the
// page goes to web/dist/artifacts/page.png, and also to the file named by
// TRAVIK_WEB_SCREENSHOT when that is set (docs/web-screenshot.png).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {chromium} = require('playwright-core');

const {serve} = require('../serve.js');
const {shapes} = require('./strokes.js');

const DIST = path.join(__dirname, '..', 'dist');
const ARTIFACTS = path.join(DIST, 'artifacts');

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(dir, name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch {
      // not in this folder
    }
  }
  throw new Error(`${name} is not on PATH (Debian: apt-get install chromium)`);
}

let server;
let url;
let context;
let page;
let profile;
const requests = [];
const problems = [];

test.before(async () => {
  ({server, url} = await serve(0));
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'travik-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: onPath('chromium'),
    headless: true,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: {width: 1180, height: 860},
  });
  page = context.pages()[0] || await context.newPage();
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready !== undefined);
});

test.after(async () => {
  if (context) await context.close();
  if (server) await new Promise((resolve) => server.close(resolve));
  if (profile) fs.rmSync(profile, {recursive: true, force: true});
});

// ---- Drawing ---------------------------------------------------------------------

// The pad's top-left corner on the page and its size.
async function pad() {
  const box = await page.locator('#pad').boundingBox();
  return {x: box.x, y: box.y, size: box.width};
}

// Draws `points` (pad pixels) with the mouse, a pen or a finger, as the
// DevTools protocol's input events, which the browser turns into pointer
// events of that type. The moves are sent without waiting for each to be
// handled, as fast input arrives: the browser gathers them into coalesced
// pointer events. `whileDown` runs before the pointer is lifted.
async function draw(kind, points, whileDown) {
  const {x, y} = await pad();
  const session = await context.newCDPSession(page);
  const at = ([px, py]) => ({x: x + px, y: y + py});
  const last = points[points.length - 1];
  let press;
  let moves;
  let lift;
  if (kind === 'touch') {
    const send = (type, point) => session.send('Input.dispatchTouchEvent',
        {type, touchPoints: point ? [at(point)] : []});
    press = () => send('touchStart', points[0]);
    moves = () => points.slice(1).map((point) => send('touchMove', point));
    lift = () => send('touchEnd', null);
  } else {
    const send = (type, point, buttons) => session.send('Input.dispatchMouseEvent', {
      type, ...at(point), button: 'left', buttons, clickCount: 1, pointerType: kind});
    press = () => send('mousePressed', points[0], 1);
    moves = () => points.slice(1).map((point) => send('mouseMoved', point, 1));
    lift = () => send('mouseReleased', last, 0);
  }
  await press();
  await Promise.all(moves());
  if (whileDown) await whileDown();
  await lift();
  await session.detach();
}

const drawMouse = (points, whileDown) => draw('mouse', points, whileDown);

// ---- Reading the page ------------------------------------------------------------------

async function result() {
  await page.waitForFunction(() => ['match', 'none'].includes(document.querySelector('#result').dataset.state));
  return page.evaluate(() => ({
    state: document.querySelector('#result').dataset.state,
    name: document.querySelector('#best-name').textContent,
    confidence: document.querySelector('#best-confidence').textContent,
    best: [...document.querySelectorAll('#gestures tr.best td:first-child')].map((td) => td.textContent),
    matches: [...document.querySelectorAll('#matches li')].map((li) => li.textContent),
  }));
}

async function gestureNames() {
  return page.$$eval('#gestures tbody tr td:first-child', (cells) => cells.map((c) => c.textContent));
}

async function chooseSet(id) {
  await page.selectOption('#set-choice', id);
  await page.waitForFunction((wanted) => document.querySelector('#set-choice').value === wanted, id);
}

// The colour of the pad's pixel at (px, py), as "#rrggbb".
async function pixel(px, py) {
  return page.evaluate(([px, py]) => {
    const canvas = document.querySelector('#pad');
    const scale = canvas.width / canvas.getBoundingClientRect().width;
    const [r, g, b] = canvas.getContext('2d').getImageData(Math.round(px * scale), Math.round(py * scale), 1, 1).data;
    return `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  }, [px, py]);
}

// ---- Tests --------------------------------------------------------------------------------

test('the page starts from the served folder alone, with every bundled set', async (t) => {
  const ready = await page.evaluate(() => Number(document.body.dataset.ready));
  t.diagnostic(`page ready ${ready} ms after its script started`);
  const timing = await page.evaluate(() => performance.getEntriesByType('navigation')[0].toJSON());
  t.diagnostic(`load event at ${Math.round(timing.loadEventEnd)} ms`);
  for (const address of requests) assert.ok(address.startsWith(url), `request outside the folder: ${address}`);
  const sets = await page.$$eval('#set-choice option', (options) => options.map((o) => o.value));
  for (const id of ['unistroke', 'shapes', 'letters', 'edits', 'arrows']) assert.ok(sets.includes(id), id);
  assert.equal(sets[0], 'unistroke');
  assert.equal(await page.inputValue('#set-choice'), 'unistroke');
  assert.equal((await gestureNames()).length, 16);
  const tree = await page.textContent('#tree');
  assert.match(tree, /^0--\(\^-/);
});

test('a square drawn with the mouse is the rectangle, coloured by its labeling', async () => {
  await chooseSet('unistroke');
  const {size} = await pad();
  const square = shapes.square(0.2 * size, 0.2 * size, 0.6 * size);
  let live;
  await drawMouse(square, async () => {
    live = await page.evaluate(() => ({
      state: document.querySelector('#result').dataset.state,
      labeling: document.querySelector('#labeling').textContent,
      reachable: [...document.querySelectorAll('#gestures tr.reachable td:first-child')].map((td) => td.textContent),
    }));
  });
  // While drawing: the labeling so far, one symbol per angle, and the
  // rectangle among the gestures still reachable.
  assert.equal(live.state, 'drawing');
  assert.match(live.labeling, /^[\^RUDL9713*]{20,}$/);
  assert.ok(live.reachable.includes('rectangle'), `reachable: ${live.reachable}`);

  const shown = await result();
  assert.equal(shown.state, 'match');
  assert.equal(shown.name, 'rectangle');
  const confidence = Number.parseFloat(shown.confidence);
  assert.ok(confidence >= 0.5 && confidence <= 1, shown.confidence);
  assert.deepEqual(shown.best, ['rectangle']);
  assert.match(shown.matches[0], /^rectangle/);
  // The first side goes down: drawn in the colour of D.
  assert.equal(await pixel(0.2 * size, 0.5 * size), '#7c3aed');

  await page.evaluate(() => { document.querySelector('#tree-box').open = true; });
  fs.mkdirSync(ARTIFACTS, {recursive: true});
  await page.screenshot({path: path.join(ARTIFACTS, 'page.png')});
  if (process.env.TRAVIK_WEB_SCREENSHOT) {
    await page.screenshot({path: path.resolve(process.env.TRAVIK_WEB_SCREENSHOT)});
  }
  await page.evaluate(() => { document.querySelector('#tree-box').open = false; });
});

test('an L drawn with a pen and with a finger is the letter l', async () => {
  await chooseSet('letters');
  const {size} = await pad();
  for (const kind of ['pen', 'touch']) {
    await draw(kind, shapes.l(0.3 * size, 0.2 * size, 0.5 * size));
    const shown = await result();
    assert.equal(shown.state, 'match', kind);
    assert.equal(shown.name, 'l', kind);
    assert.ok(Number.parseFloat(shown.confidence) >= 0.5, `${kind}: ${shown.confidence}`);
  }
});

test('a typed gesture set takes effect at once, and a faulty one is refused', async () => {
  await page.fill('#set-text', 'box  DRUL\nell  DR\n');
  await page.waitForFunction(() => document.querySelectorAll('#gestures tbody tr').length === 2);
  assert.deepEqual(await gestureNames(), ['box', 'ell']);
  // The last stroke, the L, is recognised again on the new set.
  assert.equal((await result()).name, 'ell');
  assert.match(await page.textContent('#tree'), /D-R/);

  const {size} = await pad();
  await drawMouse(shapes.square(0.25 * size, 0.25 * size, 0.5 * size));
  assert.equal((await result()).name, 'box');

  await page.fill('#set-text', 'box DRUL 1 2\n');
  await page.waitForFunction(() => document.querySelector('#set-status').className === 'error');
  assert.match(await page.textContent('#set-status'), /line 1/);
  assert.deepEqual(await gestureNames(), ['box', 'ell']);
  await drawMouse(shapes.l(0.3 * size, 0.2 * size, 0.5 * size));
  assert.equal((await result()).name, 'ell');
});

test('a scribble is none of these', async () => {
  await chooseSet('unistroke');
  const {size} = await pad();
  for (const seed of [1, 2, 3]) {
    await drawMouse(shapes.scribble(0.1 * size, 0.1 * size, 0.8 * size, seed));
    const shown = await result();
    assert.equal(shown.state, 'none', `scribble ${seed}: ${shown.name} ${shown.confidence}`);
    assert.equal(shown.name, 'none of these');
    assert.deepEqual(shown.best, []);
  }
});

test('the page reported no errors', () => {
  assert.deepEqual(problems, []);
});
