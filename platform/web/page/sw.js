// Keeps the site's own files so that the page opens, and works, offline.
// The build writes the list of files and a digest of them here: a changed
// site is a changed worker, whose new cache replaces the old once it holds
// every file. It serves only this site's files, from the cache first, and
// asks nothing of any other origin.
const cacheName = "mojiview-@SITE_VERSION@";
const siteFiles = @SITE_FILES@;

// Past the browser's HTTP cache, which may still hold the files of the
// site before the change.
const fresh = (name) => new Request(name, { cache: "reload" });

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(siteFiles.map(fresh)))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  const old = (name) => name.startsWith("mojiview-") && name !== cacheName;
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter(old).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== self.location.origin) {
    return;
  }
  // index.html?lang=ja is index.html.
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
