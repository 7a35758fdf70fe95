'use strict';
// Keeps the page's files so that after one visit it loads without the network: each request
// of the page's own is answered from the cache when it holds the file, and fetched again
// meanwhile to keep the cache fresh; without a cached copy it goes to the network.
const cacheName = 'plasma-and-trails';
const files = ['./', 'index.html', 'drawing_choice.js', 'page.js', 'effects.js', 'effects.wasm', 'manifest.webmanifest',
               'icons/plasma-48.png', 'icons/plasma-128.png', 'icons/plasma-256.png', 'icons/trails-128.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => { event.waitUntil(self.clients.claim()); });

// The file a request stands for: the page's address with any query is index.html.
function cacheKey(request) {
  const url = new URL(request.url);
  url.search = '';
  if (url.href === self.registration.scope) url.pathname += 'index.html';
  return url.href;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  const key = cacheKey(request);
  event.respondWith(caches.open(cacheName).then(async (cache) => {
    const fresh = fetch(request).then((response) => {
      if (response.ok) cache.put(key, response.clone());
      return response;
    });
    const cached = await cache.match(key);
    if (cached) {
      event.waitUntil(fresh.catch(() => {}));
      return cached;
    }
    return fresh;
  }));
});
