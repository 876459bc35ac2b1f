// The page in a real browser: Debian's Chromium, headless, driven by
// playwright-core, at a desktop size, on a phone held upright (390x844,
// touch) and on its side, and across a resize in the middle of a stroke.
// Strokes are drawn with synthetic pointer input (mouse events, and pen and
// touch input through the DevTools protocol).
//
// Needs web/dist/ (web/build.sh) and `chromium` on PATH. Screenshots go to
// web/dist/artifacts/; TRAVIK_WEB_SCREENSHOT=docs/web-screenshot.png also
// writes the desktop one there.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const {serve} = require('../serve.js');
const {launch, watch} = require('./chromium.js');
const {shapes} = require('./strokes.js');
const {ROOT, readStrokes} = require('./support.js');

const ARTIFACTS = path.join(__dirname, '..', 'dist', 'artifacts');
const SCREENS = {
  desktop: {viewport: {width: 1280, height: 800}},
  portrait: {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true, deviceScaleFactor: 3},
  landscape: {viewport: {width: 844, height: 390}, hasTouch: true, isMobile: true, deviceScaleFactor: 3},
  narrow: {viewport: {width: 360, height: 640}, hasTouch: true, isMobile: true, deviceScaleFactor: 2},
};
// The colour of the symbol D on the pad.
const DOWN = '#7c3aed';

let server;
let url;
let browser;
const requests = [];
const problems = [];

test.before(async () => {
  ({server, url} = await serve(0));
  browser = await launch();
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) await new Promise((resolve) => server.close(resolve));
});

// A page of its own in a context of the screen's size.
async function open(screen) {
  const context = await browser.newContext(SCREENS[screen]);
  const page = await context.newPage();
  page.on('request', (request) => requests.push(request.url()));
  watch(page, problems);
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready !== undefined);
  return page;
}

// ---- Drawing ---------------------------------------------------------------------

// The pad's box on the page, in CSS pixels.
async function pad(page) {
  return page.locator('#pad').boundingBox();
}

// Input sent through the DevTools protocol, which the browser turns into
// pointer events of the kind asked for. Moves are sent without waiting for
// each to be handled, as fast input arrives: the browser gathers them into
// coalesced pointer events. Points are page coordinates.
async function pointer(page, kind) {
  const session = await page.context().newCDPSession(page);
  let at = null;
  const mouse = (type, point, buttons) => session.send('Input.dispatchMouseEvent', {
    type, x: point[0], y: point[1], button: 'left', buttons, clickCount: 1, pointerType: kind});
  const touch = (type, point) => session.send('Input.dispatchTouchEvent',
      {type, touchPoints: point ? [{x: point[0], y: point[1]}] : []});
  return {
    down: (point) => { at = point; return kind === 'touch' ? touch('touchStart', point) : mouse('mousePressed', point, 1); },
    moves: (points) => {
      at = points[points.length - 1] || at;
      return Promise.all(points.map((point) =>
        kind === 'touch' ? touch('touchMove', point) : mouse('mouseMoved', point, 1)));
    },
    up: async () => {
      await (kind === 'touch' ? touch('touchEnd', null) : mouse('mouseReleased', at, 0));
      await session.detach();
    },
    // The system taking the touch away: a pointercancel instead of a pointerup.
    cancel: async () => {
      await touch('touchCancel', null);
      await session.detach();
    },
  };
}

// Draws `shape(box)` (points in pad pixels) with a mouse, a pen or a finger.
async function draw(page, kind, points) {
  const box = await pad(page);
  const onPage = points.map(([x, y]) => [box.x + x, box.y + y]);
  const input = await pointer(page, kind);
  await input.down(onPage[0]);
  await input.moves(onPage.slice(1));
  await input.up();
}

// ---- Reading the page ------------------------------------------------------------------

async function result(page) {
  await page.waitForFunction(() => ['match', 'none'].includes(document.querySelector('#result').dataset.state));
  return page.evaluate(() => ({
    state: document.querySelector('#result').dataset.state,
    name: document.querySelector('#best-name').textContent,
    p: document.querySelector('#best-p').textContent,
    best: [...document.querySelectorAll('#gestures tr.best td:first-child')].map((td) => td.textContent),
    live: [...document.querySelectorAll('#live li .name')].map((li) => li.textContent),
  }));
}

async function gestureNames(page) {
  return page.$$eval('#gestures tbody tr td:first-child', (cells) => cells.map((c) => c.textContent));
}

async function chooseSet(page, id) {
  await page.selectOption('#set-choice', id);
  await page.waitForFunction((wanted) => document.querySelector('#gestures tbody tr') &&
      document.querySelector('#set-text').value.length && document.querySelector('#set-choice').value === wanted, id);
}

// The colour of the pad's pixel at (x, y) (pad pixels), as "#rrggbb".
async function pixel(page, x, y) {
  return page.evaluate(([x, y]) => {
    const canvas = document.querySelector('#pad');
    const scale = canvas.width / canvas.getBoundingClientRect().width;
    const [r, g, b] = canvas.getContext('2d').getImageData(Math.round(x * scale), Math.round(y * scale), 1, 1).data;
    return `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  }, [x, y]);
}

// Whatever does not fit the screen: sideways scroll, and the boxes of the
// pad and of each panel that stick out of the viewport's width (the pad
// also out of its height).
async function misfits(page) {
  return page.evaluate(() => {
    const found = [];
    const width = window.innerWidth;
    if (document.documentElement.scrollWidth > width) found.push(`page ${document.documentElement.scrollWidth} px wide`);
    for (const selector of ['#pad', '#readout', '#set-panel', '#gestures', '#set-text', '#result', '#live', 'header', 'footer']) {
      const box = document.querySelector(selector).getBoundingClientRect();
      if (box.left < 0 || box.right > width + 0.5) found.push(`${selector} spans ${box.left}..${box.right}`);
    }
    const box = document.querySelector('#pad').getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight + 0.5) found.push(`#pad spans ${box.top}..${box.bottom} of ${window.innerHeight}`);
    return found;
  });
}

async function screenshot(page, name) {
  fs.mkdirSync(ARTIFACTS, {recursive: true});
  await page.screenshot({path: path.join(ARTIFACTS, `${name}.png`)});
}

// ---- Tests --------------------------------------------------------------------------------

test('the page starts from the served folder alone, with every bundled set under real names', async (t) => {
  const page = await open('desktop');
  t.diagnostic(`page ready ${await page.evaluate(() => document.body.dataset.ready)} ms after its script started`);
  const sets = await page.$$eval('#set-choice option', (options) => options.map((o) => o.value));
  for (const id of ['unistroke', 'shapes', 'letters', 'edits', 'arrows']) assert.ok(sets.includes(id), id);
  assert.equal(await page.inputValue('#set-choice'), 'unistroke');
  assert.equal((await gestureNames(page)).length, 16);
  // Gesture names are names, not the words of direction symbols they stand for.
  for (const id of sets) {
    await chooseSet(page, id);
    for (const name of await gestureNames(page)) {
      assert.doesNotMatch(name, /^[RUDL9713*]+$/, `set ${id}: gesture ${name}`);
    }
  }
  for (const address of requests) assert.ok(address.startsWith(url), `request outside the folder: ${address}`);
  await page.context().close();
});

// A square on the 16-gesture set: the rectangle, with the trail's first side
// in the colour of D, on a page that fits the screen.
async function squareFits(screen, kind) {
  const page = await open(screen);
  assert.deepEqual(await misfits(page), [], `${screen}: before drawing`);
  const {width} = await pad(page);
  await draw(page, kind, shapes.square(0.2 * width, 0.2 * width, 0.6 * width));
  const shown = await result(page);
  assert.equal(shown.state, 'match', screen);
  assert.equal(shown.name, 'rectangle', screen);
  assert.deepEqual(shown.best, ['rectangle'], screen);
  assert.equal(shown.live[0], 'rectangle', screen);
  assert.ok(Number.parseFloat(shown.p) >= 50, `${screen}: ${shown.p}`);
  assert.equal(await pixel(page, 0.2 * width, 0.5 * width), DOWN, screen);
  assert.deepEqual(await misfits(page), [], `${screen}: after drawing`);
  await screenshot(page, screen);
  if (screen === 'desktop' && process.env.TRAVIK_WEB_SCREENSHOT) {
    await page.screenshot({path: path.resolve(process.env.TRAVIK_WEB_SCREENSHOT)});
  }
  await page.context().close();
}

test('on a desktop a square drawn with the mouse is the rectangle', () => squareFits('desktop', 'mouse'));
test('on a phone held upright a square drawn with a finger is the rectangle', () => squareFits('portrait', 'touch'));
test('on a phone on its side a square drawn with a finger is the rectangle', () => squareFits('landscape', 'touch'));
test('on a 360 px screen a square drawn with a finger is the rectangle', () => squareFits('narrow', 'touch'));

test('a resize in the middle of a stroke keeps the ink under the pointer, and redraws it after', async () => {
  const page = await open('desktop');
  const before = await pad(page);
  const square = (box) => shapes.square(0.2 * box.width, 0.2 * box.width, 0.6 * box.width)
      .map(([x, y]) => [box.x + x, box.y + y]);
  const input = await pointer(page, 'mouse');
  const first = square(before);
  const half = Math.floor(first.length / 2);
  await input.down(first[0]);
  await input.moves(first.slice(1, half));
  await page.setViewportSize({width: 700, height: 900});
  const after = await pad(page);
  assert.ok(Math.abs(after.width - before.width) > 50, `pad ${before.width} -> ${after.width}`);
  // The rest of the square where the pad is now.
  const rest = square(after).slice(half);
  await input.moves(rest);
  await page.waitForFunction(() => document.querySelector('#result').dataset.state === 'drawing');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  // The ink ends where the pointer is: the last point of the square, drawn
  // in some colour of the trail, not the pad's white.
  const [lastX, lastY] = rest[rest.length - 2];
  assert.notEqual(await pixel(page, lastX - after.x, lastY - after.y), '#ffffff');
  await screenshot(page, 'resize-mid-stroke');
  await input.up();
  const shown = await result(page);
  assert.equal(shown.name, 'rectangle');

  // After the stroke, a new size draws it again at that size.
  await page.setViewportSize({width: 1280, height: 800});
  await page.waitForFunction((width) => document.querySelector('#pad').getBoundingClientRect().width !== width, after.width);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const again = await pad(page);
  assert.equal(await pixel(page, 0.2 * again.width, 0.5 * again.width), DOWN);
  assert.equal(await pixel(page, 0.8 * again.width, 0.5 * again.width), '#ca8a04'); // U
  await page.context().close();
});

// A logged stroke moved and scaled into the middle 80 % of a pad of `width`.
function fitted(points, width) {
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  const size = Math.max(Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys));
  const scale = (0.8 * width) / size;
  return points.map(([x, y]) => [0.1 * width + (x - Math.min(...xs)) * scale,
    0.1 * width + (y - Math.min(...ys)) * scale]);
}

test('the pad shows the moment the answer is settled, before the pen is lifted', async () => {
  const page = await open('desktop');
  const star = readStrokes(path.join(ROOT, 'examples', 'unistroke', 'drawn.tsv'))
      .find((s) => s.gesture === 'star');
  const box = await pad(page);
  const points = fitted(star.points, box.width).map(([x, y]) => [box.x + x, box.y + y]);
  const input = await pointer(page, 'mouse');
  await input.down(points[0]);
  await input.moves(points.slice(1));
  await page.waitForFunction(() => document.querySelector('#commit').textContent !== '');
  const whileDown = await page.evaluate(() => ({
    state: document.querySelector('#result').dataset.state,
    commit: document.querySelector('#commit').textContent,
    live: [...document.querySelectorAll('#live li .name')].map((li) => li.textContent),
  }));
  await screenshot(page, 'committed');
  await input.up();
  assert.equal(whileDown.state, 'drawing');
  assert.match(whileDown.commit, /settled on star at sample \d+/);
  assert.equal(whileDown.live[0], 'star');
  assert.equal((await result(page)).name, 'star');
  await page.context().close();
});

test('an L drawn with a pen and with a finger is the letter l', async () => {
  const page = await open('portrait');
  await chooseSet(page, 'letters');
  const {width} = await pad(page);
  for (const kind of ['pen', 'touch']) {
    await draw(page, kind, shapes.l(0.3 * width, 0.2 * width, 0.5 * width));
    const shown = await result(page);
    assert.equal(shown.state, 'match', kind);
    assert.equal(shown.name, 'l', kind);
  }
  await page.context().close();
});

test('a typed gesture set takes effect at once, and a faulty one is refused', async () => {
  const page = await open('desktop');
  const {width} = await pad(page);
  await draw(page, 'mouse', shapes.l(0.3 * width, 0.2 * width, 0.5 * width));
  await result(page);
  await page.fill('#set-text', 'box  DRUL\nell  DR\n');
  await page.waitForFunction(() => document.querySelectorAll('#gestures tbody tr').length === 2);
  assert.deepEqual(await gestureNames(page), ['box', 'ell']);
  // The last stroke, the L, is read again by the new set.
  await page.waitForFunction(() => document.querySelector('#best-name').textContent === 'ell');

  await draw(page, 'mouse', shapes.square(0.25 * width, 0.25 * width, 0.5 * width));
  assert.equal((await result(page)).name, 'box');

  await page.fill('#set-text', 'box DRUL 1 2\n');
  await page.waitForFunction(() => document.querySelector('#set-status').className === 'error');
  assert.match(await page.textContent('#set-status'), /line 1/);
  assert.deepEqual(await gestureNames(page), ['box', 'ell']);
  await draw(page, 'mouse', shapes.l(0.3 * width, 0.2 * width, 0.5 * width));
  assert.equal((await result(page)).name, 'ell');
  await page.context().close();
});

test('strokes drawn while teaching become a set that reads them, and a scribble is none of it', async () => {
  const page = await open('desktop');
  const {width} = await pad(page);
  const status = () => page.textContent('#teach-status');
  assert.ok(await page.isDisabled('#teach-learn'));
  const teach = async (name, shape) => {
    await page.fill('#teach-name', name);
    for (const k of [0, 1, 2]) {
      await draw(page, 'mouse', shape((0.15 + 0.05 * k) * width, 0.2 * width, (0.6 - 0.1 * k) * width));
      await page.waitForFunction((n) => document.querySelector('#teach-status').textContent.endsWith(`×${n}`), k + 1);
    }
  };
  // Strokes drawn with teach off are not kept.
  await page.fill('#teach-name', 'ell');
  await draw(page, 'mouse', shapes.l(0.3 * width, 0.2 * width, 0.5 * width));
  await result(page);
  await page.check('#teach-on');
  await teach('ell', shapes.l);
  await teach('zig', shapes.zigzag);
  assert.equal(await status(), 'ell ×3, zig ×3');
  // A stroke drawn wrong is taken back.
  await draw(page, 'mouse', shapes.scribble(0.1 * width, 0.1 * width, 0.8 * width, 2));
  await page.waitForFunction(() => document.querySelector('#teach-status').textContent.endsWith('×4'));
  await page.click('#teach-undo');
  assert.equal(await status(), 'ell ×3, zig ×3');

  await page.click('#teach-learn');
  await page.waitForFunction(() => document.querySelectorAll('#gestures tbody tr').length === 2);
  assert.deepEqual(await gestureNames(page), ['ell', 'zig']);
  assert.equal(await page.isChecked('#teach-on'), false);
  assert.match(await page.inputValue('#set-text'), /^@angles 32$/m);
  await draw(page, 'mouse', shapes.zigzag(0.2 * width, 0.3 * width, 0.5 * width));
  await page.waitForFunction(() => document.querySelector('#best-name').textContent === 'zig');
  await draw(page, 'mouse', shapes.l(0.25 * width, 0.25 * width, 0.45 * width));
  await page.waitForFunction(() => document.querySelector('#best-name').textContent === 'ell');
  await draw(page, 'mouse', shapes.scribble(0.1 * width, 0.1 * width, 0.8 * width, 1));
  await page.waitForFunction(() => document.querySelector('#result').dataset.state === 'none');
  assert.equal(await status(), 'ell ×3, zig ×3');

  // A name the set cannot hold is refused by learning, and the set stays.
  await page.check('#teach-on');
  await teach('none', shapes.triangle);
  await page.click('#teach-learn');
  await page.waitForFunction(() => document.querySelector('#teach-status').className === 'error');
  assert.match(await status(), /^not learned: .*"none"/);
  assert.deepEqual(await gestureNames(page), ['ell', 'zig']);
  await page.click('#teach-forget');
  assert.match(await status(), /^name a gesture/);
  assert.ok(await page.isDisabled('#teach-learn'));
  assert.ok(await page.isDisabled('#teach-undo'));
  await page.context().close();
});

test('a touch the system cancels is no gesture, even when it drew one whole', async () => {
  const page = await open('portrait');
  const {width} = await pad(page);
  const box = await pad(page);
  const square = shapes.square(0.2 * width, 0.2 * width, 0.6 * width).map(([x, y]) => [box.x + x, box.y + y]);
  const input = await pointer(page, 'touch');
  await input.down(square[0]);
  await input.moves(square.slice(1));
  await page.waitForFunction(() => document.querySelector('#result').dataset.state === 'drawing');
  await input.cancel();
  await page.waitForFunction(() => document.querySelector('#result').dataset.state === 'cancelled');
  assert.equal(await page.textContent('#best-name'), 'cancelled');
  assert.deepEqual(await page.$$eval('#gestures tr.best', (rows) => rows.length), 0);
  assert.equal(await page.$$eval('#live li', (items) => items.length), 0);
  // The next stroke is read as usual.
  await draw(page, 'touch', shapes.square(0.2 * width, 0.2 * width, 0.6 * width));
  assert.equal((await result(page)).name, 'rectangle');
  await page.context().close();
});

test('a scribble is none of these', async () => {
  const page = await open('desktop');
  const {width} = await pad(page);
  for (const seed of [1, 2, 3]) {
    await draw(page, 'mouse', shapes.scribble(0.1 * width, 0.1 * width, 0.8 * width, seed));
    const shown = await result(page);
    assert.equal(shown.state, 'none', `scribble ${seed}: ${shown.name} ${shown.p}`);
    assert.equal(shown.name, 'none of these');
    assert.deepEqual(shown.best, []);
  }
  await page.context().close();
});

test('the pages reported no errors and asked for nothing outside the folder', () => {
  assert.deepEqual(problems, []);
  for (const address of requests) assert.ok(address.startsWith(url), `request outside the folder: ${address}`);
});
