// The page's own script: its tasks, in the page's language (words.js); the
// viewer's side, which the program's web layer calls, is in viewer.js.
"use strict";

function startMojiPage(createModule) {
  const query = new URLSearchParams(location.search);
  const language = (query.get("lang") || navigator.language || "en").toLowerCase();
  const japanese = language === "ja" || language.startsWith("ja-");
  const words = mojiWords[japanese ? "ja" : "en"];
  const element = (id) => document.getElementById(id);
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

  // The bytes in the module's memory; 0 when there is no room for them.
  function copyIn(bytes) {
    const address = state.module._malloc(Math.max(bytes.length, 1));
    if (address !== 0) {
      state.module.HEAPU8.set(bytes, address);
    }
    return address;
  }

  const { services, viewText } = mojiViewer({ element, setStatus, copyIn, state, japanese });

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
  createModule({ mojiPage: services }).then((module) => {
    state.module = module;
    takeLimits(module);
    document.body.dataset.ready = "true";
    setStatus("ready");
  });
}
