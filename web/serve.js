// Serves the web/ folder on 127.0.0.1 (loopback only), for `make web` and the
// browser tests.
//
//   node web/serve.js [PORT]      PORT 0 picks a free one; prints the address
//
// Also usable as a module: require('./serve.js').serve(port) resolves to
// {server, url}.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const ROOT = __dirname;
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json',
};

function handle(request, response) {
  let name;
  try {
    name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    response.writeHead(400).end();
    return;
  }
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(ROOT, path.normalize(name));
  const inside = file.startsWith(ROOT + path.sep);
  const hidden = /[\\/](node_modules|tests|obj)[\\/]/.test(file.slice(ROOT.length));
  if (!inside || hidden || (request.method !== 'GET' && request.method !== 'HEAD')) {
    response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
    return;
  }
  fs.readFile(file, (error, data) => {
    if (error) {
      response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
    });
    response.end(request.method === 'HEAD' ? undefined : data);
  });
}

function serve(port) {
  return new Promise((resolve, reject) => {
    const server = http.createServer(handle);
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({server, url: `http://127.0.0.1:${server.address().port}/`});
    });
  });
}

if (require.main === module) {
  if (!fs.existsSync(path.join(ROOT, 'dist', 'travik.wasm'))) {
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
