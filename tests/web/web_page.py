"""The site in headless Chromium through chromium-driver: load it from
disk, choose files, press keys, read the canvas and the browser's log of
requests. Shared by the page's tests and its benchmark."""

import base64
import json
import os
import re
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput

# The browser and its driver: a setting, else the ones on PATH.
CHROMIUM = os.environ.get("MOJI_CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = os.environ.get("MOJI_CHROMEDRIVER") or shutil.which("chromedriver") or "/usr/bin/chromedriver"

# The mode 0x12 palette as the canvas shows it.
PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]

# The canvas's backing store as one hex digit per pixel (its colour number),
# 'x' for a colour outside the palette.
READ_CANVAS = """
const palette = new Map(arguments[0].map((rgb, index) => [rgb, index.toString(16)]));
const data = document.getElementById('display').getContext('2d').getImageData(0, 0, 640, 480).data;
const out = new Array(640 * 480);
for (let i = 0; i < out.length; ++i) {
  out[i] = palette.get(data[4 * i] << 16 | data[4 * i + 1] << 8 | data[4 * i + 2]) ?? 'x';
}
return out.join('');
"""


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


class Page:
    def __init__(self, site, width=1280, height=900, lang="en", downloads=None, device=None, on_new_document=None,
                 origin=None):
        """device: (width, height, device pixel ratio, touch) to emulate, as
        a phone's browser or a display at a scale other than 100 % has it.
        origin: a server's URL that serves the site, else it opens from disk."""
        self.site = os.path.abspath(site)
        self.base = f"{origin}/" if origin else f"file://{self.site}/"
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        # No connections of the browser's own (updates, sync, QUIC probes),
        # so that the log of requests holds only the page's.
        arguments = ["--headless=new", "--disable-gpu", "--disable-dev-shm-usage", f"--window-size={width},{height}",
                     "--no-first-run", "--disable-extensions", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-quic"]
        # Chromium refuses to start as root with its sandbox on.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            arguments.append("--no-sandbox")
        for argument in arguments:
            options.add_argument(argument)
        if downloads:
            options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                      "download.prompt_for_download": False})
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        if device:
            self.emulate(*device)
        # A script that runs in the page before any of its own (a benchmark's
        # watch on it, say).
        if on_new_document:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": on_new_document})
        self.driver.get(f"{self.base}index.html?lang={lang}")
        self.wait("return document.body.dataset.ready === 'true'", "the page did not get ready")

    def close(self):
        self.driver.quit()

    def emulate(self, width, height, ratio, touch):
        """Makes the page's viewport width x height CSS pixels at ratio device
        pixels each, with a touch screen (and a phone's browser) or not."""
        landscape = width > height
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": touch,
            "screenWidth": width, "screenHeight": height,
            "screenOrientation": {"type": "landscapePrimary" if landscape else "portraitPrimary",
                                  "angle": 90 if landscape else 0}})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})

    def run(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def wait(self, condition, message, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            # A long task (sealing, reading a large archive) holds the page's
            # thread, and the browser gives up on a script that has not run
            # within its own timeout: on a slow machine that is no answer yet.
            try:
                if self.run(condition):
                    return
            except TimeoutException:
                continue
            time.sleep(0.02)
        raise Failure(f"{message} (after {timeout} s); status: {self.text('status')!r}")

    def text(self, element_id):
        return self.run(f"return document.getElementById('{element_id}').textContent")

    def choose(self, input_id, *paths):
        # The click that opens the browser's chooser comes first, as a
        # person's does (the page's own listener for it runs; no chooser opens).
        self.run(f"document.getElementById('{input_id}').dispatchEvent(new MouseEvent('click'))")
        self.driver.find_element("id", input_id).send_keys("\n".join(os.path.abspath(p) for p in paths))

    def drop(self, box_id, *paths):
        """Drops the files at paths on the element box_id, as a file manager would."""
        files = []
        for path in paths:
            with open(path, "rb") as source:
                files.append([base64.b64encode(source.read()).decode(), os.path.basename(path)])
        self.run("""
const transfer = new DataTransfer();
for (const [data, name] of arguments[1]) {
  transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
}
document.getElementById(arguments[0]).dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
""", box_id, files)

    def download(self, element_id, folder, timeout=60):
        """Clicks the link element_id and returns the path of the file the
        browser saved in folder (it gets its name only once complete)."""
        os.makedirs(folder, exist_ok=True)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
        name = self.run(f"return document.getElementById('{element_id}').download")
        path = os.path.join(folder, name)
        self.driver.find_element("id", element_id).click()
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise Failure(f"the browser saved no {name} in {timeout} s")
            time.sleep(0.05)
        return path

    def stated_limit(self, element_id):
        """The first size that the text of element_id states in MiB, in bytes."""
        found = re.search(r"(\d+) MiB", self.text(element_id))
        expect(found is not None, f"#{element_id} states no limit: {self.text(element_id)!r}")
        return int(found.group(1)) << 20

    def key(self, keys):
        ActionChains(self.driver).send_keys(keys).perform()

    def tap(self, element_id):
        ActionChains(self.driver).move_to_element(self.driver.find_element("id", element_id)).click().perform()

    def touch(self, element_id):
        """A finger's tap on the middle of the element element_id."""
        actions = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        actions.pointer_action.move_to(self.driver.find_element("id", element_id)).pointer_down().pointer_up()
        actions.perform()

    def key_waits(self):
        return int(self.run("return document.getElementById('display').dataset.keyWaits || '0'"))

    def wait_key_wait(self, count):
        self.wait(f"return (document.getElementById('display').dataset.keyWaits || '0') === '{count}'",
                  f"the viewer did not wait for key {count}")

    def display_shown(self):
        """Whether the canvas is up (not the overlay at the start prompt)."""
        return self.run("const screen = document.getElementById('screen');"
                        "return !screen.hidden && screen.dataset.at === 'display'")

    def frame(self):
        digits = self.run(READ_CANVAS, PALETTE)
        expect("x" not in digits, "the canvas holds a colour outside the palette")
        return bytes(int(digit, 16) for digit in digits)

    def screenshot(self, path):
        self.driver.save_screenshot(path)

    def requests(self):
        """Every URL the page asked for, from the browser's log."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        return urls

    def expect_own_requests_only(self):
        foreign = [url for url in self.requests() if not url.startswith((self.base, "data:", "blob:"))]
        expect(not foreign, f"the page asked for what is not its own: {foreign}")


def run_named_case(cases, second_argument):
    """The main of a page test: SITE, a program the cases need, a case name."""
    if len(sys.argv) != 4 or sys.argv[3] not in cases:
        print(f"usage: {sys.argv[0]} SITE {second_argument} {{{','.join(cases)}}}")
        return 2
    site, program, name = sys.argv[1:]
    expect(os.path.exists(os.path.join(site, "index.html")), f"{site}/index.html is missing: build the web page")
    with tempfile.TemporaryDirectory() as workdir:
        cases[name](os.path.abspath(program), site, workdir)
    return 0


def exit_with(main):
    """Runs a test's main; a failed expectation ends it with status 1."""
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)
