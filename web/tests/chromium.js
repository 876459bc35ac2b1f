// Headless Debian Chromium for the browser tests, through playwright-core,
// which drives the chromium found on PATH and never downloads one.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {chromium} = require('playwright-core');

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

// A headless browser (a fresh profile of its own, removed when it closes).
// Without the background-networking flags Chromium keeps trying to reach
// Google's hosts.
function launch() {
  return chromium.launch({
    executablePath: process.env.TRAVIK_CHROMIUM || onPath('chromium'),
    headless: true,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// Collects the page's errors and console errors into `problems`.
function watch(page, problems) {
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
}

module.exports = {launch, watch};
