// The viewer task: a text shown by the viewer's own code on the canvas,
// with keys from the document.
"use strict";

// PC scan codes of the extended keys, as the Linux window gives them: each
// comes as two codes, 0 and the scan code.
const mojiScanCodes = {
  ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4b, ArrowRight: 0x4d, PageUp: 0x49, PageDown: 0x51,
  Home: 0x47, End: 0x4f, Insert: 0x52, Delete: 0x53, F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f,
  F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44, F11: 0x85, F12: 0x86,
};

// The key codes of a key press, as the Linux build's window makes them;
// null for a key that gives none (a modifier alone, a character beyond ASCII).
function mojiKeyCodes(event) {
  const key = event.key;
  if (event.ctrlKey && key.length === 1 && /[a-z]/i.test(key)) {
    return [key.toLowerCase().charCodeAt(0) - 96];
  }
  switch (key) {
  case "Enter": return [13];
  case "Escape": return [27];
  case "Backspace": return [8];
  case "Tab": return event.shiftKey ? [0, 0x0f] : [9];
  }
  if (key in mojiScanCodes) {
    return [0, mojiScanCodes[key]];
  }
  if (key.length === 1 && key.charCodeAt(0) < 0x80) {
    return [key.charCodeAt(0)];
  }
  return null;
}


// The viewer's side of the page: the services that platform/web calls
// through Module.mojiPage, and viewText, which runs the viewer on a file.
// app: the page's element, say, setStatus, copyIn and state.
function mojiViewer(app) {
  const { element, setStatus, copyIn, state, japanese } = app;
  const words = mojiWords[japanese ? "ja" : "en"];
  const say = (name, values = {}) => words[name].replace(/\{(\w+)\}/g, (_, field) => String(values[field]));
  const canvas = element("display");
  const context = canvas.getContext("2d");
  const image = context.createImageData(640, 480);
  const screen = element("screen");
  const bar = element("view-bar");
  const stage = element("view-stage");
  const lines = element("view-text");
  const rotate = element("view-rotate");
  const textToggle = element("view-text-toggle");
  const fullscreenButton = element("view-fullscreen");
  // The viewing under way: its file's name, the page on the canvas, its
  // page count (0 until every page is read), whether it is being closed,
  // whether it has a history entry of its own and whether its display was
  // shown.
  const viewing = { name: "", page: 0, count: 0, closing: false, entry: false, shown: false };

  const touch = () => matchMedia("(pointer: coarse)").matches || navigator.maxTouchPoints > 0;

  // The largest whole number k of device pixels per VGA pixel that fits
  // the room under the bar, at least 1, so that every VGA pixel is the same
  // square of device pixels at any device pixel ratio. A phone held upright
  // is told that it shows the text larger held sideways, but not over the
  // Text panel.
  function fitDisplay() {
    if (screen.hidden) {
      return;
    }
    followViewport();
    rotate.hidden = !(touch() && screen.clientWidth < screen.clientHeight) || lines.classList.contains("shown");
    screen.style.setProperty("--view-bar-height", `${bar.offsetHeight}px`);
    const ratio = (window.devicePixelRatio || 1) * (window.visualViewport?.scale || 1);
    const width = stage.clientWidth;
    const height = stage.clientHeight - (rotate.hidden ? 0 : rotate.offsetHeight);
    const fit = Math.min(width * ratio / 640, height * ratio / 480);
    const scale = Math.max(1, Math.floor(fit + 1e-9));
    canvas.style.width = `${640 * scale / ratio}px`;
    canvas.style.height = `${480 * scale / ratio}px`;
    canvas.dataset.scale = String(scale);
  }
  // The overlay covers the visual viewport, so that the browser's zoom
  // does not take the bar or the canvas off screen.
  function followViewport() {
    const view = window.visualViewport;
    if (!view || screen.hidden) {
      return;
    }
    Object.assign(screen.style, { left: `${view.offsetLeft}px`, top: `${view.offsetTop}px`,
                                  width: `${view.width}px`, height: `${view.height}px` });
  }
  window.addEventListener("resize", fitDisplay);
  window.visualViewport?.addEventListener("resize", fitDisplay);
  window.visualViewport?.addEventListener("scroll", followViewport);
  window.addEventListener("orientationchange", fitDisplay);
  document.addEventListener("fullscreenchange", () => {
    const full = document.fullscreenElement === screen;
    fullscreenButton.setAttribute("aria-pressed", String(full));
    fullscreenButton.textContent = say(full ? "view-fullscreen-leave" : "view-fullscreen");
    fitDisplay();
  });
  fullscreenButton.hidden = !document.fullscreenEnabled;
  fullscreenButton.addEventListener("click", () => {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      screen.requestFullscreen().catch(() => {});
    }
  });
  textToggle.addEventListener("click", () => {
    const shown = !lines.classList.contains("shown");
    lines.classList.toggle("shown", shown);
    lines.classList.toggle("visually-hidden", !shown);
    textToggle.setAttribute("aria-pressed", String(shown));
    fitDisplay();
  });

  // The overlay at the start prompt: the viewer's console text and a Start
  // button for the Return key it asks for; the page below takes no tap.
  function openAtPrompt() {
    document.body.style.overflow = "hidden";
    setPageBelowInert(true);
    screen.setAttribute("aria-label", say("view-dialog", { name: viewing.name }));
    element("view-prompt-text").textContent = "";
    screen.dataset.at = "prompt";
    screen.hidden = false;
    bar.hidden = false;
    followViewport();
    element("view-start").focus();
  }

  // The viewer is a modal dialog: the page below is inert while it is open.
  function setPageBelowInert(inert) {
    for (const part of document.querySelectorAll("body > :not(#screen, script)")) {
      part.inert = inert;
    }
  }

  // Tab and Shift-Tab go round the dialog's buttons (those shown); focus
  // stays in the dialog.
  function moveFocus(backward) {
    const buttons = [...screen.querySelectorAll("button")].filter((button) => button.offsetParent !== null);
    if (buttons.length === 0) {
      return;
    }
    const at = buttons.indexOf(document.activeElement);
    const next = at < 0 ? (backward ? buttons.length - 1 : 0) : (at + (backward ? -1 : 1) + buttons.length) % buttons.length;
    buttons[next].focus();
  }
  // A button reached with the keyboard is pressed with Return or Space; one
  // that has focus from a click leaves those keys to the viewer.
  const pressesButton = (event) => (event.key === "Enter" || event.key === " ") &&
    document.activeElement.tagName === "BUTTON" && document.activeElement.matches(":focus-visible");

  element("view-start").addEventListener("click", () => {
    if (state.viewing && !viewing.closing) {
      giveKeys([13]);
    }
  });

  // The page on the canvas and the page count, in the bar and the labels;
  // "…" for a count not yet known.
  function showPlace() {
    const values = { name: viewing.name, page: viewing.page, count: viewing.count || "…" };
    element("view-page").textContent = say("view-page", values);
    canvas.setAttribute("aria-label", say("view-canvas", values));
    lines.setAttribute("aria-label", say("view-text-label", values));
  }

  // The page on the canvas, in the bar, the labels and the text.
  function showPage(page) {
    viewing.page = page;
    showPlace();
    lines.textContent = state.module.UTF8ToString(state.module._moji_text_page_lines(page));
  }

  // The viewer's key waits end at once when a key is given or the viewing
  // closes.
  let wakeViewer = null;
  const wake = () => wakeViewer?.();

  // Ends the viewing as Escape does, whatever the viewer waits for: from
  // now on it is handed Escape at each key test (the start prompt takes it,
  // a page stops at it, the end takes any key), and the display is not
  // shown again.
  function closeViewing() {
    if (!state.viewing || viewing.closing) {
      return;
    }
    viewing.closing = true;
    state.keys = [];
    wake();
    screen.hidden = true;
    bar.hidden = true;
    setPageBelowInert(false);
  }
  element("view-close").addEventListener("click", closeViewing);

  // Each viewing has one history entry, so that Back ends it; one that ends
  // by itself takes its entry away again, and the popstate of that is
  // not a Back.
  let leavingEntry = null;
  window.addEventListener("popstate", () => {
    if (leavingEntry !== null) {
      leavingEntry();
      return;
    }
    if (state.viewing && viewing.entry) {
      viewing.entry = false;
      closeViewing();
    }
  });
  function takeEntryAway() {
    if (!viewing.entry) {
      return Promise.resolve();
    }
    viewing.entry = false;
    return new Promise((resolve) => {
      const done = () => {
        leavingEntry = null;
        resolve();
      };
      leavingEntry = done;
      setTimeout(done, 1000);
      history.back();
    });
  }

  // The performance marks (moji-*) are for the benchmark (bench/web).
  const services = {
    japanese,
    consoleAppend(text) {
      element("console").textContent += text;
      if (state.viewing) {
        element("view-prompt-text").textContent += text;
      }
      performance.mark("moji-console");
    },
    takeKey() {
      if (viewing.closing) {
        return 27;
      }
      return state.keys.length > 0 ? state.keys.shift() : -1;
    },
    // The page behind does not scroll (nor take room for a scroll bar)
    // while the display is up.
    displayOpen() {
      if (viewing.closing) {
        return;
      }
      screen.dataset.at = "display";
      viewing.shown = true;
      if (!screen.contains(document.activeElement) || document.activeElement.offsetParent === null) {
        screen.focus();
      }
      fitDisplay();
    },
    displayClose() {
      if (document.fullscreenElement === screen) {
        document.exitFullscreen().catch(() => {});
      }
      screen.hidden = true;
      setPageBelowInert(false);
      document.body.style.overflow = "";
    },
    displayDraw(rgba) {
      image.data.set(rgba);
      context.putImageData(image, 0, 0);
      performance.mark("moji-display-drawn");
    },
    // Wait count with the display up is the wait of page count.
    keyWait(count) {
      canvas.dataset.keyWaits = String(count);
      if (!viewing.closing) {
        showPage(count);
      }
    },
    // Every page is read: the text has count pages.
    pageCount(count) {
      viewing.count = count;
      if (viewing.page > 0 && !viewing.closing) {
        showPlace();
      }
      performance.mark("moji-page-count");
    },
    // Resolves once a key is given or the viewing closes, or after ms.
    untilKey(ms) {
      return new Promise((resolve) => {
        if (state.keys.length > 0 || viewing.closing) {
          resolve();
          return;
        }
        const timer = setTimeout(() => wakeViewer(), ms);
        wakeViewer = () => {
          clearTimeout(timer);
          wakeViewer = null;
          resolve();
        };
      });
    },
    programExit(status) { state.exitStatus = status; },
  };

  function giveKeys(codes) {
    state.keys.push(...codes);
    performance.mark("moji-key");
    wake();
  }

  // The keys go to the viewer; but Ctrl-C (or Command-C) with lines of the
  // text selected copies them.
  document.addEventListener("keydown", (event) => {
    if (!state.viewing || viewing.closing) {
      return;
    }
    if (event.key === "Tab") {
      moveFocus(event.shiftKey);
      event.preventDefault();
      return;
    }
    if (pressesButton(event)) {
      return;
    }
    const selection = document.getSelection();
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "c" && !selection.isCollapsed &&
        lines.contains(selection.anchorNode)) {
      return;
    }
    const codes = mojiKeyCodes(event);
    if (codes !== null) {
      giveKeys(codes);
      event.preventDefault();
    }
  });
  // A tap or a click (one pointer, let go where it came down) is a key, so
  // that the viewer works on a phone; a pinch, a scroll or a swipe is not,
  // nor a tap on the bar's buttons or in the text, which is there to be
  // selected.
  const tapSlop = 10; // CSS pixels a finger may move in a tap
  const pointersDown = new Set();
  let tap = null;
  const takesTaps = (event) => state.viewing && !viewing.closing && event.target.tagName !== "INPUT" &&
    !event.target.closest("button, #view-bar, #view-text");
  document.addEventListener("pointerdown", (event) => {
    pointersDown.add(event.pointerId);
    tap = pointersDown.size === 1 && takesTaps(event) ? { id: event.pointerId, x: event.clientX, y: event.clientY } : null;
    if (tap !== null) {
      event.preventDefault();
    }
  });
  document.addEventListener("pointermove", (event) => {
    if (tap !== null && tap.id === event.pointerId &&
        Math.hypot(event.clientX - tap.x, event.clientY - tap.y) > tapSlop) {
      tap = null;
    }
  });
  document.addEventListener("pointerup", (event) => {
    pointersDown.delete(event.pointerId);
    if (tap !== null && tap.id === event.pointerId && takesTaps(event)) {
      giveKeys([13]);
    }
    tap = null;
  });
  document.addEventListener("pointercancel", (event) => {
    pointersDown.delete(event.pointerId);
    tap = null;
  });
  // The bar's Next page is a key press, as any key is.
  element("view-next").addEventListener("click", () => {
    if (state.viewing && !viewing.closing) {
      giveKeys([13]);
    }
  });

  // A file's bytes, or null for one over limit bytes or one that cannot be read.
  async function readWhole(file, limit) {
    if (file.size > limit) {
      return null;
    }
    try {
      return new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      return null;
    }
  }

  // The page holds a text whole (and a converted copy); the Linux build
  // streams one of any size.
  const textSizeLimit = 64 << 20;

  // file: a File, or a member as { name, size, arrayBuffer }.
  async function viewText(file) {
    performance.mark("moji-text-chosen");
    if (state.busy) {
      setStatus("busy");
      return;
    }
    state.busy = true;
    const bytes = await readWhole(file, textSizeLimit);
    const address = bytes === null ? 0 : copyIn(bytes);
    if (address === 0) {
      setStatus("too-large", { name: file.name });
      state.busy = false;
      return;
    }
    element("console").textContent = "";
    delete canvas.dataset.keyWaits;
    Object.assign(viewing, { name: file.name, page: 0, count: 0, closing: false, entry: true, shown: false });
    element("view-page").textContent = "";
    lines.textContent = "";
    canvas.setAttribute("aria-label", file.name);
    const opener = document.activeElement;
    history.pushState({ mojiViewing: true }, "");
    state.keys = [];
    state.viewing = true;
    setStatus("viewing", { name: file.name });
    openAtPrompt();
    let status = 1;
    try {
      status = await state.module.ccall("moji_view_text", "number", ["number", "number"], [address, bytes.length],
                                        { async: true });
    } catch (error) {
      status = state.exitStatus ?? 1;
    }
    state.module._free(address);
    state.viewing = false;
    services.displayClose();
    bar.hidden = true;
    if (opener && opener.isConnected && opener !== document.body) {
      opener.focus();
    }
    const convertedFrom = state.module.UTF8ToString(state.module._moji_text_converted_from());
    await takeEntryAway();
    // Told only once the page takes the next file.
    state.busy = false;
    if (status !== 0) {
      setStatus("view-failed", { name: file.name, status });
    } else if (!viewing.shown) {
      setStatus("closed-unshown", { name: file.name });
    } else if (convertedFrom) {
      setStatus("viewed-converted", { name: file.name, charset: convertedFrom });
    } else {
      setStatus("viewed", { name: file.name });
    }
  }

  return { services, viewText };
}
