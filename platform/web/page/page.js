// The page's own script: its three tasks, the words in the page's language,
// and the services that the program's web layer (platform/web) calls through
// Module.mojiPage: console text, keys, and the canvas display.
"use strict";

const mojiWords = {
  en: {
    "intro": "Shift_JIS texts and self-extractors, in this page: nothing you open leaves your machine.",
    "text-heading": "Read a Shift_JIS text",
    "text-choose": "Choose or drop a text file",
    "console-heading": "Console",
    "loading": "Loading…",
    "ready": "Ready.",
    "busy": "Wait until the viewer has ended.",
    "viewing": "Press Return (or tap) to show {name}.",
    "viewed": "{name} was shown.",
    "viewed-converted": "{name} is UTF-8: it was shown converted to Shift_JIS.",
    "view-failed": "{name} could not be shown (status {status}).",
  },
  ja: {
    "intro": "Shift_JIS のテキストと自己解凍書庫をこのページで扱います。開いたファイルがこの機械の外に出ることはありません。",
    "text-heading": "Shift_JIS のテキストを読む",
    "text-choose": "テキストファイルを選ぶか、ここに落としてください",
    "console-heading": "コンソール",
    "loading": "読み込み中…",
    "ready": "準備ができました。",
    "busy": "ビューアが終わるまでお待ちください。",
    "viewing": "リターンキーを押すか画面に触れると {name} を表示します。",
    "viewed": "{name} を表示しました。",
    "viewed-converted": "{name} は UTF-8 なので、Shift_JIS に変換して表示しました。",
    "view-failed": "{name} を表示できませんでした (終了コード {status})。",
  },
};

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

function startMojiPage(createModule) {
  const query = new URLSearchParams(location.search);
  const language = (query.get("lang") || navigator.language || "en").toLowerCase();
  const japanese = language === "ja" || language.startsWith("ja-");
  const words = mojiWords[japanese ? "ja" : "en"];
  const element = (id) => document.getElementById(id);
  const canvas = element("display");
  const context = canvas.getContext("2d");
  const state = { module: null, busy: false, viewing: false, keys: [] };

  function say(name, values = {}) {
    return words[name].replace(/\{(\w+)\}/g, (_, field) => String(values[field]));
  }

  function setStatus(name, values) {
    element("status").textContent = say(name, values);
  }

  document.documentElement.lang = japanese ? "ja" : "en";
  for (const node of document.querySelectorAll("[data-text]")) {
    node.textContent = say(node.dataset.text);
  }

  // The largest whole-number scale that fits the window, with square
  // pixels; a window smaller than the screen gets it shrunk to fit.
  function fitDisplay() {
    const fit = Math.min(window.innerWidth / 640, window.innerHeight / 480);
    const scale = fit >= 1 ? Math.floor(fit) : fit;
    canvas.style.width = `${640 * scale}px`;
    canvas.style.height = `${480 * scale}px`;
  }
  window.addEventListener("resize", fitDisplay);

  const page = {
    japanese,
    consoleAppend(text) { element("console").textContent += text; },
    takeKey() { return state.keys.length > 0 ? state.keys.shift() : -1; },
    displayOpen() { fitDisplay(); element("screen").hidden = false; },
    displayClose() { element("screen").hidden = true; },
    displayDraw(rgba) { context.putImageData(new ImageData(new Uint8ClampedArray(rgba), 640, 480), 0, 0); },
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

  function copyIn(bytes) {
    const address = state.module._malloc(Math.max(bytes.length, 1));
    state.module.HEAPU8.set(bytes, address);
    return address;
  }

  async function viewText(file) {
    if (state.busy) {
      setStatus("busy");
      return;
    }
    state.busy = true;
    const bytes = new Uint8Array(await file.arrayBuffer());
    element("console").textContent = "";
    delete canvas.dataset.keyWaits;
    state.keys = [];
    state.viewing = true;
    setStatus("viewing", { name: file.name });
    const address = copyIn(bytes);
    let status = 1;
    try {
      status = await state.module.ccall("moji_view_text", "number", ["number", "number"], [address, bytes.length],
                                        { async: true });
    } catch (error) {
      status = state.exitStatus ?? 1;
    }
    state.module._free(address);
    state.viewing = false;
    page.displayClose();
    if (status !== 0) {
      setStatus("view-failed", { name: file.name, status });
    } else if (state.module._moji_text_was_converted()) {
      setStatus("viewed-converted", { name: file.name });
    } else {
      setStatus("viewed", { name: file.name });
    }
    state.busy = false;
  }

  // Each task takes its files from its input and from a drop on its box.
  function takeFiles(input, box, handle) {
    input.addEventListener("change", () => {
      if (input.files.length > 0) {
        handle(input.files);
      }
      input.value = "";
    });
    box.addEventListener("dragover", (event) => { event.preventDefault(); box.classList.add("dragging"); });
    box.addEventListener("dragleave", () => box.classList.remove("dragging"));
    box.addEventListener("drop", (event) => {
      event.preventDefault();
      box.classList.remove("dragging");
      if (event.dataTransfer.files.length > 0) {
        handle(event.dataTransfer.files);
      }
    });
  }
  takeFiles(element("open-text"), element("text-task"), (files) => viewText(files[0]));

  setStatus("loading");
  createModule({ mojiPage: page }).then((module) => {
    state.module = module;
    document.body.dataset.ready = "true";
    setStatus("ready");
  });
}
