#!/usr/bin/env node
// Serves a folder (the built page) on 127.0.0.1 and prints its address on the first line:
// node scripts/web_serve.js FOLDER [PORT]; port 0 (the default) takes any free one.
// A request it cannot read is answered 400, one for anything but a file in the folder 404,
// and neither ends the server.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const root = path.resolve(process.argv[2] || 'build/web');
const port = Number(process.argv[3] || 0);
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.css': 'text/css; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
};

// The file in the folder that the request's target names, or null when the target cannot be
// read as a path: no address, a broken %-escape, an escape that is not UTF-8, a NUL.
function requestedFile(target) {
  let name;
  try {
    name = decodeURIComponent(new URL(target, 'http://localhost').pathname);
  } catch (error) {
    return null;
  }
  if (name.includes('\0')) return null;
  return path.join(root, name.endsWith('/') ? name + 'index.html' : name);
}

function answer(response, status, text) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' }).end(text + '\n');
}

const server = http.createServer((request, response) => {
  try {
    serve(request, response);
  } catch (error) {
    // Whatever else goes wrong ends this request only.
    if (!response.headersSent) answer(response, 500, 'internal error');
    else response.destroy();
  }
});

function serve(request, response) {
  const file = requestedFile(request.url);
  if (file === null) {
    answer(response, 400, 'bad request');
    return;
  }
  // Nothing outside the folder is served.
  if (!file.startsWith(root + path.sep) || request.method !== 'GET') {
    answer(response, 404, 'not found');
    return;
  }
  fs.readFile(file, (error, body) => {
    if (error) {
      answer(response, 404, 'not found');
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
    });
    response.end(body);
  });
}

server.listen(port, '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
