// The browser edition's offline worker. Page loads go to the network first and fall back to
// the cached page (or the start page) when there is none; every other file of this origin is
// answered from the cache first, since the build gives each file a content-hashed name.
// Nothing under /api/ ever touches the cache: sign-in and sync must see the server's answer.
//
// The build replaces the list below with the files of that build (the start page, the
// bundle, the engine, the icons, the manifest and the plain pages), so each build's worker
// differs from the last and the browser installs it.
const CACHE = 'vorenta-v5';
const BUILD_FILES = [/* build files */];

const sameOrigin = (url) => url.origin === self.location.origin;
const isApi = (url) => url.pathname === '/api' || url.pathname.startsWith('/api/');

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(BUILD_FILES)));
});

// Drops other caches, and entries of earlier builds from this one, once the new worker takes
// over: the old pages that still used them are gone by then.
self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name !== CACHE) await caches.delete(name);
      }
      const keep = new Set(BUILD_FILES.map((path) => new URL(path, self.location.origin).href));
      const cache = await caches.open(CACHE);
      for (const request of await cache.keys()) {
        if (!keep.has(request.url)) await cache.delete(request);
      }
      await self.clients.claim();
    })(),
  );
});

async function pageLoad(request) {
  try {
    return await fetch(request);
  } catch (failure) {
    const cache = await caches.open(CACHE);
    const page = await cache.match(request, { ignoreSearch: true });
    const start = page ?? (await cache.match('/index.html'));
    if (start) return start;
    throw failure;
  }
}

async function cachedFirst(request) {
  const cache = await caches.open(CACHE);
  const cached = await cache.match(request);
  if (cached) return cached;
  const answer = await fetch(request);
  // Only whole, successful answers are kept; a failed or partial one would be served forever.
  if (answer.ok && answer.status === 200 && answer.type === 'basic') {
    await cache.put(request, answer.clone());
  }
  return answer;
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  const url = new URL(request.url);
  if (request.method !== 'GET' || !sameOrigin(url) || isApi(url)) return;
  if (request.mode === 'navigate') {
    event.respondWith(pageLoad(request));
  } else {
    event.respondWith(cachedFirst(request));
  }
});
