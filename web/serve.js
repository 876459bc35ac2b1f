// Serves a folder (web/ by default) on 127.0.0.1 (loopback only), for `make
// web` and the browser tests.
//
//   node web/serve.js [PORT]      PORT 0 picks a free one; prints the address
//
// Also usable as a module: require('./serve.js').serve(port, root) resolves to
// {server, url}.
//
// Every request gets an answer and the server keeps serving: 400 for a path
// that does not decode or holds a NUL byte, 404 for anything outside the
// folder, in a hidden part of it, missing, not a file, or asked for with a
// method other than GET and HEAD.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const WEB = __dirname;
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json',
};
// Folders of web/ that are not part of the page.
const HIDDEN = /[\\/](node_modules|tests|obj)[\\/]/;

function answer(response, status, text) {
  response.writeHead(status, {'Content-Type': 'text/plain; charset=utf-8'}).end(text);
}

// The file a request path names inside `root`, or the status that refuses it.
function resolve(root, url) {
  let name;
  try {
    name = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return {status: 400};
  }
  if (name.includes('\0')) return {status: 400};
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(root, path.normalize(name));
  if (!file.startsWith(root + path.sep)) return {status: 404};
  if (root === WEB && HIDDEN.test(file.slice(root.length))) return {status: 404};
  return {file};
}

function handler(root) {
  return (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') return answer(response, 404, 'not found\n');
    const {file, status} = resolve(root, request.url);
    if (!file) return answer(response, status, status === 400 ? 'bad request\n' : 'not found\n');
    fs.readFile(file, (error, data) => {
      if (error) return answer(response, 404, 'not found\n');
      response.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      response.end(request.method === 'HEAD' ? undefined : data);
    });
  };
}

function serve(port, root = WEB) {
  const folder = path.resolve(root);
  return new Promise((resolved, rejected) => {
    const server = http.createServer(handler(folder));
    // A request the HTTP parser cannot read gets a 400, as Node's own default.
    server.on('clientError', (error, socket) => {
      if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
    });
    server.on('error', rejected);
    server.listen(port, '127.0.0.1', () => {
      resolved({server, url: `http://127.0.0.1:${server.address().port}/`});
    });
  });
}

if (require.main === module) {
  if (!fs.existsSync(path.join(WEB, 'dist', 'travik', 'travik.wasm'))) {
    console.error('web/serve.js: web/dist/ is not built: run web/build.sh first');
    process.exit(1);
  }
  const port = Number.parseInt(process.argv[2] || process.env.WEB_PORT || '8000', 10);
  serve(port).then(({url}) => console.log(`travik page: ${url}  (Ctrl-C stops)`), (error) => {
    console.error(`web/serve.js: ${error.message}`);
    process.exit(1);
  });
}

module.exports = {serve};
