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
  const canvas = element("display");
  const context = canvas.getContext("2d");

  // The largest whole-number scale that fits the window, with square
  // pixels; a window smaller than the screen gets it shrunk to fit.
  function fitDisplay() {
    const screen = element("screen");
    const fit = Math.min(screen.clientWidth / 640, screen.clientHeight / 480);
    const scale = fit >= 1 ? Math.floor(fit) : fit;
    canvas.style.width = `${640 * scale}px`;
    canvas.style.height = `${480 * scale}px`;
  }
  window.addEventListener("resize", fitDisplay);

  // The performance marks (moji-*) are for the benchmark (bench/web).
  const services = {
    japanese,
    consoleAppend(text) {
      element("console").textContent += text;
      performance.mark("moji-console");
    },
    takeKey() { return state.keys.length > 0 ? state.keys.shift() : -1; },
    // The page behind does not scroll (nor take room for a scroll bar)
    // while the display is up.
    displayOpen() {
      document.body.style.overflow = "hidden";
      element("screen").hidden = false;
      fitDisplay();
    },
    displayClose() {
      element("screen").hidden = true;
      document.body.style.overflow = "";
    },
    displayDraw(rgba) {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), 640, 480), 0, 0);
      performance.mark("moji-display-drawn");
    },
    keyWait(count) { canvas.dataset.keyWaits = String(count); },
    programExit(status) { state.exitStatus = status; },
  };

  document.addEventListener("keydown", (event) => {
    if (!state.viewing) {
      return;
    }
    const codes = mojiKeyCodes(event);
    if (codes !== null) {
      state.keys.push(...codes);
      performance.mark("moji-key");
      event.preventDefault();
    }
  });
  // A tap or click is a key, so that the viewer works on a phone.
  document.addEventListener("pointerdown", (event) => {
    if (state.viewing && event.target.tagName !== "INPUT") {
      state.keys.push(13);
      event.preventDefault();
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
    element("console-area").scrollIntoView({ block: "nearest" });
    delete canvas.dataset.keyWaits;
    state.keys = [];
    state.viewing = true;
    setStatus("viewing", { name: file.name });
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
    if (status !== 0) {
      setStatus("view-failed", { name: file.name, status });
    } else if (state.module._moji_text_was_converted()) {
      setStatus("viewed-converted", { name: file.name });
    } else {
      setStatus("viewed", { name: file.name });
    }
    state.busy = false;
  }

  return { services, viewText };
}
