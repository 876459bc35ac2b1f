// The page's server under hostile request paths: every request gets a status,
// nothing outside the served folder is ever sent, and the server keeps
// serving. Requests go over raw sockets so that paths reach it as written.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const {serve} = require('../serve.js');

const SECRET = 'outside the served folder';
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'travik-serve-'));
const site = path.join(tmp, 'site');
fs.mkdirSync(path.join(site, 'sub'), {recursive: true});
fs.writeFileSync(path.join(site, 'index.html'), '<!doctype html><p>page</p>\n');
fs.writeFileSync(path.join(site, 'sub', 'a.js'), 'export const a = 1;\n');
fs.writeFileSync(path.join(tmp, 'secret.txt'), SECRET);

let server;
let port;
test.before(async () => {
  ({server} = await serve(0, site));
  port = server.address().port;
});
test.after(async () => {
  await new Promise((resolve) => server.close(resolve));
  fs.rmSync(tmp, {recursive: true, force: true});
});

// The status and body of one request sent byte for byte as `head` (the
// request line and headers, without the blank line).
function send(head, port_ = port) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port_, '127.0.0.1');
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', reject);
    socket.on('end', () => {
      const text = Buffer.concat(chunks).toString('latin1');
      const status = Number((text.match(/^HTTP\/1\.1 (\d{3})/) || [])[1]);
      resolve({status, body: text.slice(text.indexOf('\r\n\r\n') + 4)});
    });
    socket.write(`${head}\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
  });
}

const get = (target) => send(`GET ${target} HTTP/1.1`);

test('hostile paths are answered with 400 or 404 and never reach outside the folder', async () => {
  const cases = [
    // Fault: a NUL byte made fs.readFile throw and the server exit.
    ['/%00', 400], ['/index.html%00.png', 400], ['/%00/../secret.txt', 404],
    ['/%', 400], ['/%zz', 400], ['/%c0%af', 400],
    ['/../secret.txt', 404], ['/../../secret.txt', 404], ['/..%2fsecret.txt', 404],
    ['/%2e%2e/secret.txt', 404], ['/%2e%2e%2f%2e%2e%2fsecret.txt', 404],
    ['/sub/..%2f..%2fsecret.txt', 404], ['/..\\secret.txt', 404], ['/..%5csecret.txt', 404],
    ['/.//../secret.txt', 404], ['/' + 'a/'.repeat(2000), 404], [`/${'x'.repeat(4000)}`, 404],
    ['/sub', 404], ['/sub/missing.js', 404], ['/index.html/x', 404],
    [`/${tmp}/secret.txt`, 404], ['http://evil.example/../secret.txt', 404],
  ];
  for (const [target, status] of cases) {
    const reply = await get(target);
    assert.equal(reply.status, status, target);
    assert.ok(!reply.body.includes(SECRET), target);
  }
  for (const head of ['POST /index.html HTTP/1.1', 'DELETE / HTTP/1.1']) {
    assert.equal((await send(head)).status, 404, head);
  }
  // A request line the HTTP parser refuses.
  assert.equal((await send('GET /a b c HTTP/1.1')).status, 400);
  assert.equal((await send('\u0000\u0001 garbage')).status, 400);

  // Still serving, and serving what is inside.
  const page = await get('/');
  assert.equal(page.status, 200);
  assert.match(page.body, /<p>page<\/p>/);
  assert.equal((await get('/sub/a.js')).status, 200);
  assert.equal((await get('/sub/%61.js')).status, 200);
});

test("web/'s own test and build folders are not served", async () => {
  const {server: web} = await serve(0);
  const webPort = web.address().port;
  try {
    for (const target of ['/tests/serve.test.js', '/dist/obj/x.o', '/node_modules/.package-lock.json']) {
      assert.equal((await send(`GET ${target} HTTP/1.1`, webPort)).status, 404, target);
    }
    assert.equal((await send('GET /serve.js HTTP/1.1', webPort)).status, 200);
  } finally {
    await new Promise((resolve) => web.close(resolve));
  }
});
