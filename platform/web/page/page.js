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
    "too-large": "{name} is too large to be opened in this page.",
    "archive-too-large": "{name} is too large to be opened in this page, which reads archives of up to {limit} (seal reads larger ones).",
    "member-unread": "{name} could not be read",
    "keyword-heading": "Keyword",
    "keyword-label": "Keyword",
    "keyword-again-label": "Again (for sealing)",
    "archive-heading": "Open a self-extractor",
    "archive-choose": "Choose or drop a Linux or DOS self-extractor made by seal, or an image",
    "archive-limit": "Archives of up to {limit}; seal reads larger ones.",
    "unlock": "Open with the keyword",
    "keyword-wanted": "Type the keyword of {name}, then Return.",
    "archive-opened": "{name}: {kind}, {count} member(s), all OK.",
    "not-archive": "{name} is not an archive made by seal.",
    "wrong-keyword": "Wrong keyword for {name}: nothing is offered.",
    "damaged": "{name} is damaged: nothing is offered.",
    "not-made-by-seal": "{name} is not a self-extractor made by seal: its program is not seal's unseal, so running it may do anything. Nothing is read from it.",
    "not-image-or-wrong-keyword": "{name} is not an archive made by seal, or the keyword is wrong: nothing is offered.",
    "no-archive-chosen": "Choose a self-extractor first.",
    "member-size": "{size} bytes",
    "view-member": "View",
    "unsafe-name": "not offered: running the self-extractor does not create a file of this name",
    "seal-heading": "Make a self-extractor",
    "seal-choose": "Choose or drop the files to seal (the keyword above, typed twice)",
    "seal-limit": "Files of up to {input} in all (each under 16 MiB); a Linux self-extractor made here holds an archive of up to {linux}, a DOS one of up to {dos}. seal makes larger ones.",
    "target-label": "Target",
    "target-linux": "Linux",
    "target-dos": "DOS",
    "seal-button": "Seal",
    "no-files": "Choose the files to seal first.",
    "keywords-differ": "The two keywords differ: type the same keyword twice.",
    "seal-refused": "Not sealed: {reason}",
    "sealed": "{name} is ready: {size} bytes, {count} file(s), for {target}.",
    "sealed-link": "Download {name}",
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
    "too-large": "{name} は大きすぎて、このページでは開けません。",
    "archive-too-large": "{name} は大きすぎて、このページでは開けません。このページで開ける書庫は {limit} までです (それより大きいものは seal で読めます)。",
    "member-unread": "{name} を読めませんでした",
    "keyword-heading": "合言葉",
    "keyword-label": "合言葉",
    "keyword-again-label": "もう一度 (書庫を作るとき)",
    "archive-heading": "自己解凍書庫を開く",
    "archive-choose": "seal で作った Linux か DOS の自己解凍書庫、または書庫イメージを選ぶか、ここに落としてください",
    "archive-limit": "書庫は {limit} までです。それより大きいものは seal で読めます。",
    "unlock": "合言葉で開く",
    "keyword-wanted": "{name} の合言葉を入れて、リターンキーを押してください。",
    "archive-opened": "{name}: {kind}、{count} 個のファイル、すべて正常です。",
    "not-archive": "{name} は seal で作った書庫ではありません。",
    "wrong-keyword": "{name} の合言葉が違います。何も取り出していません。",
    "damaged": "{name} は壊れています。何も取り出していません。",
    "not-made-by-seal": "{name} は seal で作った自己解凍書庫ではありません。中のプログラムが seal の unseal ではないので、実行すると何をするか分かりません。何も読み出していません。",
    "not-image-or-wrong-keyword": "{name} は seal で作った書庫ではないか、合言葉が違います。何も取り出していません。",
    "no-archive-chosen": "先に自己解凍書庫を選んでください。",
    "member-size": "{size} バイト",
    "view-member": "表示",
    "unsafe-name": "取り出しません: 自己解凍書庫を実行してもこの名前のファイルは作られません",
    "seal-heading": "自己解凍書庫を作る",
    "seal-choose": "封じるファイルを選ぶか、ここに落としてください (合言葉は上に二度入れます)",
    "seal-limit": "ファイルは合わせて {input} まで (一つは 16 MiB 未満) です。ここで作る Linux の自己解凍書庫は {linux}、DOS のものは {dos} までの書庫を収めます。それより大きいものは seal で作れます。",
    "target-label": "対象",
    "target-linux": "Linux",
    "target-dos": "DOS",
    "seal-button": "封じる",
    "no-files": "先に封じるファイルを選んでください。",
    "keywords-differ": "二つの合言葉が違います。同じ合言葉を二度入れてください。",
    "seal-refused": "封じられません: {reason}",
    "sealed": "{name} ができました: {size} バイト、{count} 個のファイル、{target} 用。",
    "sealed-link": "{name} をダウンロード",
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
    const screen = element("screen");
    const fit = Math.min(screen.clientWidth / 640, screen.clientHeight / 480);
    const scale = fit >= 1 ? Math.floor(fit) : fit;
    canvas.style.width = `${640 * scale}px`;
    canvas.style.height = `${480 * scale}px`;
  }
  window.addEventListener("resize", fitDisplay);

  // The performance marks (moji-*) are for the benchmark (bench/web).
  const page = {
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

  // The bytes in the module's memory; 0 when there is no room for them.
  function copyIn(bytes) {
    const address = state.module._malloc(Math.max(bytes.length, 1));
    if (address !== 0) {
      state.module.HEAPU8.set(bytes, address);
    }
    return address;
  }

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

  // A string handed to the module as a NUL-terminated UTF-8 copy.
  function copyString(text) {
    const size = state.module.lengthBytesUTF8(text) + 1;
    const address = state.module._malloc(size);
    state.module.stringToUTF8(text, address, size);
    return address;
  }

  const moduleText = (address) => state.module.UTF8ToString(address);
  const archiveResults = ["archive-opened", "not-archive", "wrong-keyword", "damaged", "not-made-by-seal",
                          "archive-too-large", "too-large"];

  // A limit as the page states it: whole MiB, else bytes.
  function sizeText(bytes) {
    return bytes % (1 << 20) === 0 ? `${bytes / (1 << 20)} MiB` : say("member-size", { size: bytes });
  }

  // The limits come from the module (platform/web/page_limits.h, and for
  // DOS the stub's own), stated beside the choosers and in the refusals.
  function takeLimits(module) {
    state.limits = {
      archiveFile: module._moji_archive_file_limit(),
      archiveImage: module._moji_archive_image_limit(),
      sealInput: module._moji_seal_input_limit(),
      linux: module._moji_seal_image_limit(0),
      dos: module._moji_seal_image_limit(1),
    };
    element("archive-limit").textContent = say("archive-limit", { limit: sizeText(state.limits.archiveImage) });
    element("seal-limit").textContent = say("seal-limit", {
      input: sizeText(state.limits.sealInput), linux: sizeText(state.limits.linux), dos: sizeText(state.limits.dos),
    });
  }

  // Reads file into the module's memory at address a piece at a time, so
  // that the page never holds a second whole copy; false when it cannot be
  // read.
  async function readInto(file, address) {
    const piece = 1 << 20;
    try {
      for (let at = 0; at < file.size; at += piece) {
        const bytes = new Uint8Array(await file.slice(at, at + piece).arrayBuffer());
        if (bytes.length !== Math.min(piece, file.size - at)) {
          return false;
        }
        state.module.HEAPU8.set(bytes, address + at);
      }
    } catch (error) {
      return false;
    }
    return true;
  }

  function clearArchive() {
    const members = element("members");
    for (const link of members.querySelectorAll("a")) {
      URL.revokeObjectURL(link.href);
    }
    members.textContent = "";
    element("listing").hidden = true;
    element("test-report").hidden = true;
  }

  function showArchive(name, result) {
    clearArchive();
    const members = element("members");
    const listing = element("listing");
    const report = element("test-report");
    listing.textContent = result === 1 || result === 2 ? "" : moduleText(state.module._moji_archive_listing());
    report.textContent = result === 1 || result === 2 ? "" : moduleText(state.module._moji_archive_report());
    listing.hidden = listing.textContent === "";
    report.hidden = report.textContent === "";
    const count = state.module._moji_archive_member_count();
    for (let index = 0; index < count; ++index) {
      const shown = moduleText(state.module._moji_archive_member_name(index));
      const address = state.module._moji_archive_member_data(index);
      const size = state.module._moji_archive_member_size(index);
      const item = document.createElement("li");
      item.dataset.member = shown;
      if (!state.module._moji_archive_member_name_is_safe(index)) {
        item.textContent = `${shown}: ${say("unsafe-name")}`;
        members.append(item);
        continue;
      }
      // The blob takes a copy of the bytes, so the page holds them once.
      const blob = new Blob([state.module.HEAPU8.subarray(address, address + size)],
                            { type: "application/octet-stream" });
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = shown.split("/").pop();
      link.textContent = shown;
      const view = document.createElement("button");
      view.type = "button";
      view.textContent = say("view-member");
      view.addEventListener("click", () => viewText({ name: shown, size, arrayBuffer: () => blob.arrayBuffer() }));
      item.append(link, ` (${say("member-size", { size })})`, view);
      members.append(item);
    }
    const kind = moduleText(state.module._moji_archive_kind());
    // A file without a payload area is read as a bare image, and under a
    // wrong keyword an image and any other file look alike.
    const bareImage = result === 2 && state.module._moji_archive_is_bare_image();
    setStatus(bareImage ? "not-image-or-wrong-keyword" : archiveResults[result],
              { name, kind, count, limit: sizeText(state.limits.archiveImage) });
    const detail = moduleText(state.module._moji_archive_message());
    element("status").dataset.detail = detail;
    state.module._moji_archive_close();
  }

  // The SHA-256 of the file's program part, by which the module knows the
  // stubs of earlier releases, copied into the module; 0 for a file without
  // one payload area, or where the browser offers no digest (a page served
  // over plain HTTP): the module then knows only its own stubs.
  async function programPartDigest() {
    const part = state.module._moji_archive_program_part();
    const partSize = state.module._moji_archive_program_part_size();
    if (partSize === 0 || !globalThis.crypto?.subtle) {
      return 0;
    }
    const bytes = state.module.HEAPU8.slice(part, part + partSize);
    return copyIn(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)));
  }

  async function openArchive() {
    const file = state.archive;
    if (!file) {
      setStatus("no-archive-chosen");
      return;
    }
    const keyword = element("keyword").value;
    if (keyword === "") {
      setStatus("keyword-wanted", { name: file.name });
      element("keyword").focus();
      return;
    }
    // A file too large for any archive the page reads is not read at all.
    const tooLarge = file.size > state.limits.archiveFile;
    const address = tooLarge ? 0 : state.module._moji_archive_file(file.size);
    if (address === 0 || !await readInto(file, address)) {
      clearArchive();
      element("status").dataset.detail = "";
      setStatus(tooLarge ? "archive-too-large" : "too-large",
                { name: file.name, limit: sizeText(state.limits.archiveImage) });
      return;
    }
    const digestAddress = await programPartDigest();
    const keywordAddress = copyString(keyword);
    const result = state.module._moji_archive_open(keywordAddress, digestAddress);
    state.module._free(keywordAddress);
    state.module._free(digestAddress);
    showArchive(file.name, result);
    performance.measure("moji-archive-read", { start: "moji-archive-chosen", detail: moduleMemory() });
  }

  function chooseArchive(file) {
    performance.mark("moji-archive-chosen");
    state.archive = file;
    openArchive();
  }

  function showSealFiles() {
    const list = element("seal-list");
    list.textContent = "";
    for (const file of state.sealFiles) {
      const item = document.createElement("li");
      item.textContent = `${file.name} (${say("member-size", { size: file.size })})`;
      list.append(item);
    }
  }

  // bytes: a view of the module's memory, which the blob copies.
  function offerSealed(bytes, name) {
    const link = element("sealed");
    if (link.href) {
      URL.revokeObjectURL(link.href);
    }
    link.removeAttribute("href");
    link.hidden = bytes === null;
    if (bytes !== null) {
      link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
      link.download = name;
      link.textContent = say("sealed-link", { name });
    }
  }

  // The module's memory, which grows as needed and never shrinks: its
  // largest so far, for the benchmark.
  function moduleMemory() {
    return { memory: state.module.HEAPU8.length };
  }

  // As seal FILE... with the keyword typed twice: the files in the order
  // chosen, under their names, with their modification times.
  async function sealFiles() {
    performance.mark("moji-seal-started");
    offerSealed(null);
    const files = state.sealFiles;
    if (files.length === 0) {
      setStatus("no-files");
      return;
    }
    const keyword = element("keyword").value;
    if (keyword !== element("keyword-again").value) {
      setStatus("keywords-differ");
      return;
    }
    const dos = element("target").value === "dos";
    const module = state.module;
    module._moji_seal_begin(dos ? 1 : 0);
    // Every file is checked, and given its room, before any is read.
    for (const file of files) {
      const name = copyString(file.name);
      const refused = module._moji_seal_add(name, file.size, Math.floor(file.lastModified / 1000));
      module._free(name);
      if (refused) {
        setStatus("seal-refused", { reason: moduleText(module._moji_seal_message()) });
        module._moji_seal_end();
        return;
      }
    }
    for (const [index, file] of files.entries()) {
      if (!await readInto(file, module._moji_seal_member_data(index))) {
        setStatus("seal-refused", { reason: say("member-unread", { name: file.name }) });
        module._moji_seal_end();
        return;
      }
    }
    const keywordAddress = copyString(keyword);
    const refused = module._moji_seal_finish(keywordAddress);
    module._free(keywordAddress);
    if (refused) {
      setStatus("seal-refused", { reason: moduleText(module._moji_seal_message()) });
      module._moji_seal_end();
      return;
    }
    const result = module._moji_seal_result();
    const size = module._moji_seal_result_size();
    const name = dos ? "SEALED.EXE" : "sealed";
    offerSealed(module.HEAPU8.subarray(result, result + size), name);
    module._moji_seal_end();
    setStatus("sealed", { name, size, count: files.length, target: dos ? "DOS" : "Linux" });
    performance.measure("moji-sealed", { start: "moji-seal-started", detail: moduleMemory() });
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
  takeFiles(element("open-archive"), element("archive-task"), (files) => chooseArchive(files[0]));
  element("unlock").addEventListener("click", openArchive);
  state.sealFiles = [];
  takeFiles(element("seal-files"), element("seal-task"), (files) => {
    state.sealFiles = [...files];
    showSealFiles();
  });
  element("seal").addEventListener("click", sealFiles);
  element("keyword").addEventListener("keydown", (event) => {
    if (event.key === "Enter" && state.archive) {
      openArchive();
    }
  });

  setStatus("loading");
  createModule({ mojiPage: page }).then((module) => {
    state.module = module;
    takeLimits(module);
    document.body.dataset.ready = "true";
    setStatus("ready");
  });
}
