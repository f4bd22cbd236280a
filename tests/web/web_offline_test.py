#!/usr/bin/env python3
"""The page served over http, as a program one keeps: offline and as an app.

usage: web_offline_test.py SITE SEAL CASE

offline: loaded once from a server on this machine, the page keeps its files
(sw.js); with the server gone, a reload still gives the page, in either
language, and it opens a self-extractor. It asks nothing of another origin.
update: a changed site on the server is a new worker, whose cache (named by
the site's digest) replaces the old and holds the changed file.
manifest: the page names a web app manifest that the browser reads without
error, to be installed standalone with the 文 icon at 192 and 512 px.
"""

import functools
import http.server
import os
import shutil
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from web_archive_test import KEYWORD, make_archive, open_in_page  # noqa: E402
from web_page import Page, exit_with, expect, run_named_case  # noqa: E402

WORKER_SOURCE = os.path.join(HERE, "..", "..", "platform", "web", "page")

CONTROLLED = "return navigator.serviceWorker.controller !== null"
READY = "return document.body.dataset.ready === 'true'"

CACHE_NAMES = """
const done = arguments[arguments.length - 1];
caches.keys().then(done);
"""

CACHED_TEXT = """
const done = arguments[arguments.length - 1];
caches.open(arguments[0]).then((cache) => cache.match(arguments[1])).then((kept) => kept ? kept.text() : null).then(done);
"""

ICON_SIZE = """
const done = arguments[arguments.length - 1];
fetch(arguments[0]).then((response) => response.blob()).then(createImageBitmap)
  .then((image) => done([image.width, image.height]), (error) => done(String(error)));
"""


class Server:
    """The site served on 127.0.0.1 until stopped."""

    def __init__(self, site):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                              ".webmanifest": "application/manifest+json", ".js": "text/javascript"}

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=site))
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


def served_page(site):
    server = Server(site)
    page = Page(site, origin=server.origin)
    page.wait(CONTROLLED, "no service worker came to control the page")
    return server, page


def case_offline(seal_binary, site, workdir):
    path, _ = make_archive(seal_binary, workdir, "linux")
    server, page = served_page(site)
    try:
        server.stop()
        for lang in ("en", "ja"):
            page.driver.get(f"{page.base}index.html?lang={lang}")
            page.wait(READY, f"the page (lang={lang}) did not get ready offline")
            expect(page.run("return document.documentElement.lang") == lang, f"the page is not in lang={lang}")
        page.driver.get(f"{page.base}index.html?lang=en")
        page.wait(READY, "the page did not get ready offline")
        status = open_in_page(page, path, KEYWORD)
        expect("all intact" in status, f"offline, #status says {status!r}")
        page.expect_own_requests_only()
    finally:
        page.close()


def case_update(seal_binary, site, workdir):
    served = os.path.join(workdir, "site")
    shutil.copytree(site, served)
    server, page = served_page(served)
    try:
        [first] = page.driver.execute_async_script(CACHE_NAMES)
        with open(os.path.join(served, "words.js"), "a") as words:
            words.write("// changed\n")
        result = subprocess.run(["cmake", f"-DINPUT={WORKER_SOURCE}/sw.js", f"-DOUTPUT={served}/sw.js",
                                 f"-DSITE={served}", "-P", f"{WORKER_SOURCE}/site_digest.cmake"], capture_output=True)
        expect(result.returncode == 0, f"site_digest.cmake failed: {result.stderr.decode(errors='replace')}")
        page.run("navigator.serviceWorker.getRegistration().then((registration) => registration.update())")
        page.wait(f"return caches.keys().then((names) =>"
                  f" names.length === 1 && names[0] !== '{first}')", "the changed site got no new cache")
        [second] = page.driver.execute_async_script(CACHE_NAMES)
        kept = page.driver.execute_async_script(CACHED_TEXT, second, "words.js")
        expect(kept is not None and kept.endswith("// changed\n"), "the new cache does not hold the changed words.js")
        server.stop()
        page.driver.refresh()
        page.wait(READY, "the changed page did not get ready offline")
    finally:
        page.close()


def case_manifest(seal_binary, site, workdir):
    server, page = served_page(site)
    try:
        manifest = page.driver.execute_cdp_cmd("Page.getAppManifest", {})
        expect(manifest["url"] == f"{page.base}manifest.webmanifest", f"the page names the manifest {manifest['url']!r}")
        expect(not manifest["errors"], f"the manifest does not parse: {manifest['errors']}")
        parsed = page.run("return fetch('manifest.webmanifest').then((response) => response.json())")
        for field, wanted in (("name", "mojiview"), ("short_name", "mojiview"), ("start_url", "index.html"),
                              ("display", "standalone")):
            expect(parsed.get(field) == wanted, f"the manifest's {field} is {parsed.get(field)!r}, not {wanted!r}")
        sizes = sorted(icon["sizes"] for icon in parsed["icons"])
        expect(sizes == ["192x192", "512x512"], f"the manifest's icons are {sizes}")
        for icon in parsed["icons"]:
            side = int(icon["sizes"].split("x")[0])
            got = page.driver.execute_async_script(ICON_SIZE, icon["src"])
            expect(got == [side, side], f"{icon['src']} is {got}, not {side} px square")
        # The icons are kept for use offline too.
        server.stop()
        got = page.driver.execute_async_script(ICON_SIZE, "icon-512.png")
        expect(got == [512, 512], f"offline, icon-512.png is {got}")
    finally:
        page.close()


CASES = {
    "offline": case_offline,
    "update": case_update,
    "manifest": case_manifest,
}


if __name__ == "__main__":
    exit_with(lambda: run_named_case(CASES, "SEAL"))
