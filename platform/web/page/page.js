// The page's own script: its tasks, in the page's language (words.js); the
// viewer's side, which the program's web layer calls, is in viewer.js.
// Each task tells its results in its own panel (#view-result,
// #open-result, #seal-result); #status repeats the last one under the
// console.
"use strict";

// How much of a file's start tells a text from a program or an archive.
const mojiSniffBytes = 1 << 14;

// Whether bytes (the start of a file) look like a text: no NUL, and
// control bytes other than a text's own (tab, line ends, form feed, escape,
// the DOS end mark) are rare. Programs and enciphered images are not.
function mojiLooksLikeText(bytes) {
  let controls = 0;
  for (let at = 0; at < bytes.length; ++at) {
    const byte = bytes[at];
    if (byte === 0) {
      return false;
    }
    if (byte < 0x20 && byte !== 9 && byte !== 10 && byte !== 12 && byte !== 13 && byte !== 26 && byte !== 27) {
      ++controls;
    }
  }
  return controls * 100 <= bytes.length;
}

// A file in the current directory as a shell command line names it.
function mojiShellPath(name) {
  return /^[A-Za-z0-9._+@%=:,-]+$/.test(name) ? `./${name}` : `./'${name.replace(/'/g, "'\\''")}'`;
}

function startMojiPage(createModule) {
  const query = new URLSearchParams(location.search);
  const language = (query.get("lang") || navigator.language || "en").toLowerCase();
  const japanese = language === "ja" || language.startsWith("ja-");
  const words = mojiWords[japanese ? "ja" : "en"];
  const element = (id) => document.getElementById(id);
  const state = { module: null, busy: false, viewing: false, keys: [], viewNotes: [] };

  function say(name, values = {}) {
    return words[name].replace(/\{(\w+)\}/g, (_, field) => String(values[field]));
  }

  function filesText(count) {
    return japanese || count !== 1 ? say("files", { count }) : "1 file";
  }

  function bytesText(size) {
    return japanese || size !== 1 ? say("member-size", { size }) : "1 byte";
  }

  // Served over http(s), the page keeps its files for use offline (sw.js);
  // opened from disk it needs no keeping, and a worker cannot register.
  if ("serviceWorker" in navigator && location.protocol.startsWith("http")) {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }

  document.documentElement.lang = japanese ? "ja" : "en";
  for (const node of document.querySelectorAll("[data-text]")) {
    node.textContent = say(node.dataset.text);
  }

  function paragraph(text, className) {
    const node = document.createElement("p");
    node.textContent = text;
    if (className) {
      node.className = className;
    }
    return node;
  }

  // Puts a result in a task's panel in place of the one before: its head
  // line, then lines (what to do next), then the module's own reason (shown
  // as it is in English; folded away in Japanese, whose lines say it in
  // their words), then further nodes. A result other than "busy" is
  // repeated in #status.
  function showResult(panelId, { tone, head, lines = [], reason = "", extra = [], scroll = true }) {
    const panel = element(panelId);
    panel.textContent = "";
    panel.dataset.tone = tone;
    panel.append(paragraph(head, "result-head"), ...lines.map((line) => paragraph(line)));
    if (reason !== "" && !japanese) {
      panel.append(paragraph(say("why", { reason })));
    } else if (reason !== "") {
      const details = document.createElement("details");
      const summary = document.createElement("summary");
      summary.textContent = say("details");
      details.append(summary, paragraph(reason));
      panel.append(details);
    }
    panel.append(...extra);
    panel.hidden = false;
    if (tone !== "busy") {
      element("status").textContent = [head, ...lines, reason].filter((line) => line !== "").join(" ");
    }
    if (!scroll) {
      return;
    }
    // As much of what follows it (a listing) as fits, the panel itself first.
    const following = panel.nextElementSibling;
    if (following && !following.hidden && following.classList.contains("result-follows")) {
      following.scrollIntoView({ block: "nearest" });
    }
    panel.scrollIntoView({ block: "nearest" });
  }

  // --- The viewer --------------------------------------------------------

  const viewerBad = new Set(["busy", "too-large", "view-failed"]);
  // The viewer's messages, with the notes of how its file came to it; for
  // a member viewed from the listing, the page stays at the listing.
  function setViewStatus(name, values) {
    const tone = name === "viewing" ? "busy" : viewerBad.has(name) ? "bad" : "good";
    showResult("view-result", { tone, head: say(name, values), lines: state.viewNotes, scroll: !state.viewingMember });
  }

  // The bytes in the module's memory; 0 when there is no room for them.
  function copyIn(bytes) {
    const address = state.module._malloc(Math.max(bytes.length, 1));
    if (address !== 0) {
      state.module.HEAPU8.set(bytes, address);
    }
    return address;
  }

  const { services, viewText } = mojiViewer({ element, setStatus: setViewStatus, copyIn, state, japanese });

  async function viewWithNotes(file, notes) {
    state.viewNotes = notes;
    await viewText(file);
    state.viewNotes = [];
  }

  // --- Reading the module --------------------------------------------------

  // A string handed to the module as a NUL-terminated UTF-8 copy.
  function copyString(text) {
    const size = state.module.lengthBytesUTF8(text) + 1;
    const address = state.module._malloc(size);
    state.module.stringToUTF8(text, address, size);
    return address;
  }

  const moduleText = (address) => state.module.UTF8ToString(address);

  // A limit as the page states it: in MiB if whole, else in whole KiB (a
  // limit is not overstated).
  function sizeText(bytes) {
    return bytes % (1 << 20) === 0 ? `${bytes / (1 << 20)} MiB` : `${Math.floor(bytes / 1024)} KiB`;
  }

  // A target's index in the list, which is the module's table's order
  // (archive/stub_kind.cpp).
  function targetIndex(value) {
    return [...element("target").options].findIndex((option) => option.value === value);
  }

  // The limits come from the module (platform/web/page_limits.h, and for
  // DOS the stub's own), stated beside the choosers and in the refusals.
  function takeLimits(module) {
    state.limits = {
      archiveFile: module._moji_archive_file_limit(),
      archiveImage: module._moji_archive_image_limit(),
      sealInput: module._moji_seal_input_limit(),
      linux: module._moji_seal_image_limit(targetIndex("linux")),
      dos: module._moji_seal_image_limit(targetIndex("dos")),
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

  // The module's memory, which grows as needed and never shrinks: its
  // largest so far, for the benchmark.
  function moduleMemory() {
    return { memory: state.module.HEAPU8.length };
  }

  // --- Opening a self-extractor --------------------------------------------

  function clearArchive() {
    for (const link of element("archive-contents").querySelectorAll("a[href]")) {
      URL.revokeObjectURL(link.href);
    }
    element("members").textContent = "";
    element("listing").textContent = "";
    element("test-report").textContent = "";
    element("download-all").removeAttribute("href");
    element("download-all").hidden = true;
    element("archive-contents").hidden = true;
    state.offered = [];
  }

  function dosDateTime(date, time) {
    const two = (value) => String(value).padStart(2, "0");
    return `${1980 + (date >> 9)}-${two((date >> 5) & 15)}-${two(date & 31)} ${two(time >> 11)}:${two((time >> 5) & 63)}`;
  }

  // A member's DOS date and time words as a time in the local time zone,
  // as seal -x gives the file it writes; null for words that name no time.
  function dosDate(date, time) {
    const parts = [1980 + (date >> 9), ((date >> 5) & 15) - 1, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2];
    const made = new Date(...parts);
    const back = [made.getFullYear(), made.getMonth(), made.getDate(), made.getHours(), made.getMinutes(),
                  made.getSeconds()];
    return back.every((value, at) => value === parts[at]) ? made : null;
  }

  function cell(row, content) {
    const node = document.createElement("td");
    node.append(content);
    row.append(node);
    return node;
  }

  // One row per member: its name (a download when offered), sizes, method,
  // time and check, and "View" for a text.
  function listMembers(offered) {
    const module = state.module;
    const rows = element("members");
    const count = module._moji_archive_member_count();
    const failed = [];
    for (let index = 0; index < count; ++index) {
      const shown = moduleText(module._moji_archive_member_name(index));
      const size = module._moji_archive_member_size(index);
      const checks = module._moji_archive_member_checks(index) === 1;
      const safe = module._moji_archive_member_name_is_safe(index) === 1;
      if (!checks) {
        failed.push(shown);
      }
      const row = document.createElement("tr");
      row.dataset.member = shown;
      const nameCell = cell(row, "");
      nameCell.className = "member-name";
      const address = module._moji_archive_member_data(index);
      let blob = null;
      if (offered && checks && safe && (address !== 0 || size === 0)) {
        // The blob takes a copy of the bytes, so the page holds them once.
        const bytes = module.HEAPU8.subarray(address, address + size);
        blob = new Blob([bytes], { type: "application/octet-stream" });
        const link = document.createElement("a");
        link.href = URL.createObjectURL(blob);
        // Downloaded alone, under its shown name, which no other member
        // shares; in the .zip, at the path that running writes.
        link.download = shown.split("/").pop();
        link.textContent = shown;
        nameCell.append(link);
        state.offered.push({ path: moduleText(module._moji_archive_member_zip_path(index)), blob,
                             modified: dosDate(module._moji_archive_member_date(index),
                                               module._moji_archive_member_time(index)) });
        if (mojiLooksLikeText(bytes.subarray(0, mojiSniffBytes))) {
          const view = document.createElement("button");
          view.type = "button";
          view.textContent = say("view-member");
          view.addEventListener("click", async () => {
            state.viewingMember = true;
            await viewText({ name: shown, size, arrayBuffer: () => blob.arrayBuffer() });
            state.viewingMember = false;
          });
          nameCell.append(" ", view);
        }
      } else {
        nameCell.append(shown);
      }
      cell(row, bytesText(size));
      cell(row, bytesText(module._moji_archive_member_packed_size(index)));
      cell(row, moduleText(module._moji_archive_member_method(index)));
      cell(row, dosDateTime(module._moji_archive_member_date(index), module._moji_archive_member_time(index)));
      cell(row, say(!checks ? "check-failed" : safe ? "check-ok" : "unsafe-name"));
      rows.append(row);
    }
    element("listing").textContent = moduleText(module._moji_archive_listing());
    element("test-report").textContent = moduleText(module._moji_archive_report());
    element("archive-contents").hidden = count === 0;
    return { count, failed: failed.length, failedNames: failed };
  }

  // Every member on offer as one .zip that keeps their folders (zip.js
  // makes it), made when first asked for.
  function offerAll(name) {
    const link = element("download-all");
    const zipName = `${name.replace(/\.[^.]*$/, "") || name}.zip`;
    link.download = zipName;
    link.href = "#"; // a link to follow, until the .zip is made
    delete link.dataset.made;
    link.textContent = say("download-all", { name: zipName });
    link.hidden = typeof mojiZip !== "function" || state.offered.length === 0;
    state.zipFor = { entries: state.offered, modified: new Date() };
  }

  element("download-all").addEventListener("click", async (event) => {
    const link = element("download-all");
    if (link.dataset.made) {
      return;
    }
    event.preventDefault();
    const entries = await Promise.all(state.offered.map(async ({ path, blob, modified }) =>
      ({ path, bytes: new Uint8Array(await blob.arrayBuffer()), modified: modified ?? state.zipFor.modified })));
    let zip;
    try {
      zip = mojiZip(entries);
    } catch (error) {
      // The files stay on offer one by one.
      showResult("open-result", { tone: "bad", head: say("zip-failed", { name: link.download }),
                                  lines: [say("zip-failed-next")], reason: String(error.message ?? error) });
      return;
    }
    link.href = URL.createObjectURL(new Blob([zip], { type: "application/zip" }));
    link.dataset.made = "true";
    link.click();
  });

  // The module's answers (archive_entry.cpp) as words.
  const openFailures = { 1: "not-archive", 2: "wrong-keyword", 3: "damaged", 4: "not-made-by-seal", 5: "over-limit",
                         6: "no-memory", 7: "cut-short", 8: "ambiguous", 9: "appended",
                         10: "two-keyword-forms" };

  function showArchive(name, result, notes) {
    const module = state.module;
    // A damaged archive's members that check are offered, as seal -x
    // --salvage writes them; an archive that did not read has none.
    const { count, failed, failedNames } = listMembers(result === 0 || result === 3);
    const kind = say(`kind-${module._moji_archive_kind_code()}`);
    const reason = moduleText(module._moji_archive_message());
    const limit = sizeText(state.limits.archiveImage);
    if (result === 0) {
      offerAll(name);
      showResult("open-result", { tone: "good", head: say("opened", { name, kind, files: filesText(count) }),
                                  lines: [say("opened-next"), ...notes] });
    } else if (result === 3 && module._moji_archive_stopped()) {
      // The walk stopped at damage: the members before it that check are
      // offered, and the module's reason says where it stopped and why.
      offerAll(name);
      const last = moduleText(module._moji_archive_member_name(count - 1));
      const failedLines = failed > 0 ? [say("damaged-stopped-failed", { failed: failedNames.join(", ") })] : [];
      showResult("open-result", { tone: "bad", head: say("damaged-stopped", { name, last, files: filesText(count) }),
                                  lines: [...failedLines, say("damaged-salvaged-next"), ...notes], reason });
    } else if (result === 3 && failed > 0) {
      offerAll(name);
      showResult("open-result", { tone: "bad", head: say("damaged-salvaged", { name, failed: failedNames.join(", ") }),
                                  lines: [say("report-failed", { failed, files: filesText(count) }),
                                          say("damaged-salvaged-next"), ...notes] });
    } else {
      // A file without a payload area is read as a bare image, and under a
      // wrong keyword an image and any other file look alike.
      const bareImage = result === 2 && module._moji_archive_is_bare_image();
      const words = bareImage ? "image-or-keyword" : openFailures[result] ?? "damaged";
      const lines = [say(`${words}-next`, { limit })];
      // Members that fail their check are counted here and marked in the
      // listing, which says more than the module's reason.
      if (failed > 0) {
        lines.unshift(say("report-failed", { failed, files: filesText(count) }));
      }
      showResult("open-result", { tone: "bad", head: say(words, { name }), lines: [...lines, ...notes],
                                  reason: failed > 0 ? "" : reason });
    }
    module._moji_archive_close();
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

  // Until the module has loaded, a task says so instead of starting.
  function notReady(panelId) {
    if (state.module === null) {
      showResult(panelId, { tone: "ask", head: say("not-ready") });
    }
    return state.module === null;
  }

  async function openArchive() {
    if (notReady("open-result")) {
      return;
    }
    const file = state.archive;
    const notes = state.archiveNotes ?? [];
    if (!file) {
      showResult("open-result", { tone: "bad", head: say("no-archive-chosen") });
      return;
    }
    const name = file.name;
    const keyword = element("keyword").value;
    if (keyword === "") {
      clearArchive();
      showResult("open-result", { tone: "ask", head: say("keyword-wanted", { name }), lines: notes });
      element("keyword").focus();
      return;
    }
    clearArchive();
    showResult("open-result", { tone: "busy", head: say("opening", { name }), scroll: false });
    const limit = sizeText(state.limits.archiveImage);
    // A file too large for any archive the page reads is not read at all.
    if (file.size > state.limits.archiveFile) {
      showResult("open-result", { tone: "bad", head: say("over-limit", { name }),
                                  lines: [say("over-limit-next", { limit }), ...notes],
                                  reason: bytesText(file.size) });
      return;
    }
    const address = state.module._moji_archive_file(file.size);
    if (address === 0) {
      showResult("open-result", { tone: "bad", head: say("no-memory", { name }), lines: [say("no-memory-next")] });
      return;
    }
    if (!await readInto(file, address)) {
      showResult("open-result", { tone: "bad", head: say("unreadable", { name }), lines: [say("unreadable-next")] });
      return;
    }
    const digestAddress = await programPartDigest();
    const keywordAddress = copyString(keyword);
    const result = state.module._moji_archive_open(keywordAddress, digestAddress);
    state.module._free(keywordAddress);
    state.module._free(digestAddress);
    showArchive(name, result, notes);
    performance.measure("moji-archive-read", { start: "moji-archive-chosen", detail: moduleMemory() });
  }

  function chooseArchive(file, notes = []) {
    performance.mark("moji-archive-chosen");
    state.archive = file;
    state.archiveNotes = notes;
    openArchive();
  }

  // --- Where a file goes ---------------------------------------------------

  // A file whose first bytes are a program's or an archive's (not a text)
  // is opened; any other is shown.
  async function isText(file) {
    try {
      return mojiLooksLikeText(new Uint8Array(await file.slice(0, mojiSniffBytes).arrayBuffer()));
    } catch (error) {
      return true; // the viewer says that it cannot be read
    }
  }

  // Whichever box it came by (cameBy, that box's result panel), the box
  // says where a file that went elsewhere went.
  async function takeFile(file, count, cameBy = null) {
    if (notReady(cameBy ?? "view-result")) {
      return;
    }
    const notes = count > 1 ? [say("dropped-several", { count, name: file.name })] : [];
    const routed = (panelId, name) =>
      showResult(panelId, { tone: "note", head: say(name, { name: file.name }), scroll: false });
    if (await isText(file)) {
      if (cameBy === "open-result") {
        clearArchive();
        routed("open-result", "routed-to-view");
      }
      await viewWithNotes(file, notes);
    } else {
      if (cameBy === "view-result") {
        routed("view-result", "routed-to-open");
      }
      chooseArchive(file, notes);
    }
  }

  // --- Making a self-extractor ---------------------------------------------

  // The name each file is sealed under: its own, or for DOS the one in its
  // field, which holds the name the page suggested until the user changes it.
  const storedName = (file) => state.renames.get(file) ?? file.name;

  // A file with a DOS name of its own gets a field that holds it, and below
  // it why DOS does not take what is typed there.
  function renameField(file, index) {
    const input = document.createElement("input");
    input.type = "text";
    input.id = `seal-as-${index}`;
    input.className = "seal-as";
    input.dataset.file = file.name;
    input.value = storedName(file);
    input.autocomplete = "off";
    input.spellcheck = false;
    input.setAttribute("autocapitalize", "off");
    const problem = paragraph("", "name-problem");
    problem.id = `seal-as-problem-${index}`;
    problem.hidden = true;
    input.setAttribute("aria-describedby", problem.id);
    input.addEventListener("input", () => {
      state.renames.set(file, input.value);
      checkTypedNames();
    });
    input.addEventListener("keydown", (event) => {
      if (event.key === "Enter") {
        sealFiles();
      }
    });
    const label = document.createElement("label");
    label.className = "rename";
    const caption = document.createElement("span");
    caption.textContent = say("seal-as-label");
    label.append(caption, input);
    state.renameFields.set(file, { input, problem });
    return [label, problem];
  }

  function showSealFiles() {
    const list = element("seal-list");
    list.textContent = "";
    state.renameFields = new Map();
    for (const [index, file] of state.sealFiles.entries()) {
      const line = paragraph(`${file.name} (${bytesText(file.size)})`);
      if (!state.renames.has(file)) {
        list.append(line);
        continue;
      }
      const entry = document.createElement("div");
      entry.className = "renamed";
      entry.append(line, ...renameField(file, index));
      list.append(entry);
    }
    list.hidden = state.sealFiles.length === 0;
    if (!state.sealNameEdited) {
      element("seal-name").value = defaultSealName();
    }
  }

  // Whether DOS takes the names a and b for one file.
  function sameDosFile(a, b) {
    const [first, second] = [copyString(a), copyString(b)];
    const same = state.module._moji_seal_same_dos_file(first, second) === 1;
    state.module._free(first);
    state.module._free(second);
    return same;
  }

  // Why DOS does not take the name (0 when it does), and seal's reason
  // where the page has no words of its own.
  function dosNameProblem(name) {
    const address = copyString(name);
    const problem = state.module._moji_seal_dos_name_problem(address);
    state.module._free(address);
    return { problem, reason: problem === 7 ? moduleText(state.module._moji_seal_message()) : "" };
  }

  // Another file that DOS would write under name, typed for file: one
  // without a field, or one whose field comes first.
  function fileNamedAlike(file, name) {
    const at = state.sealFiles.indexOf(file);
    return state.sealFiles.find((another, index) => another !== file &&
      (!state.renameFields.has(another) || index < at) && sameDosFile(name, storedName(another)));
  }

  // Checks each name typed in a field by DOS's rule, and against the names
  // of the other files; says why below each field refused, and returns
  // what it said.
  function checkTypedNames() {
    const refused = [];
    for (const [file, { input, problem }] of state.renameFields) {
      const name = input.value;
      state.renames.set(file, name);
      const { problem: number, reason } = dosNameProblem(name);
      const other = number === 0 ? fileNamedAlike(file, name) : undefined;
      const text = number !== 0 ? say("seal-as-refused", { stored: name,
                                                           reason: say(`dos-name-problem-${number}`, { reason }) })
                 : other ? say("seal-as-twice", { stored: name, other: storedName(other) }) : "";
      problem.textContent = text;
      problem.hidden = text === "";
      input.setAttribute("aria-invalid", String(text !== ""));
      if (text !== "") {
        refused.push({ file, input, text });
      }
    }
    return refused;
  }

  // The output's name from the first file's: name.sfx for Linux, an 8.3
  // NAME.EXE for DOS, name.EXE for Windows.
  function defaultSealName() {
    const first = state.sealFiles[0];
    if (!first) {
      return "";
    }
    const stem = first.name.replace(/\.[^.]*$/, "") || first.name;
    if (element("target").value === "dos" && state.module) {
      const name = copyString(`${stem}.EXE`);
      const dosName = moduleText(state.module._moji_seal_dos_name_for(name, 1));
      state.module._free(name);
      return dosName;
    }
    return element("target").value === "windows" ? `${stem}.EXE` : `${stem}.sfx`;
  }

  function chooseSealFiles(files) {
    state.sealFiles = [...files];
    state.renames = new Map();
    element("seal-result").hidden = true;
    showSealFiles();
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

  function refuseSeal(head, lines = [], extra = []) {
    showResult("seal-result", { tone: "bad", head, lines, extra });
  }

  // Adds every file to a new job for the target, as seal checks its FILE
  // arguments; the refusals, each with a suggested name for DOS (unlike
  // every file's, as seal's), or a refusal of all of them together (over
  // the page's limit).
  function addSealFiles(dos) {
    const module = state.module;
    module._moji_seal_begin(element("target").selectedIndex);
    const refusals = [];
    for (const file of state.sealFiles) {
      const name = copyString(storedName(file));
      const refused = module._moji_seal_add(name, file.size, Math.floor(file.lastModified / 1000));
      // seal's reason, or for a name that DOS does not take, the page's own
      // words for why.
      const message = refused ? moduleText(module._moji_seal_message()) : "";
      const { problem, reason } = dos && refused === 3 ? dosNameProblem(storedName(file)) : { problem: 0 };
      module._free(name);
      if (refused === 2) {
        return { together: message, refusals: [] };
      }
      if (refused) {
        refusals.push({ file, reason: problem !== 0 && japanese ? say(`dos-name-problem-${problem}`, { reason })
                                                                 : message, named: dos && refused === 3 });
      }
    }
    for (const refusal of refusals) {
      const name = copyString(storedName(refusal.file));
      refusal.suggestion = refusal.named ? moduleText(module._moji_seal_dos_name_for(name, 0)) : null;
      module._free(name);
    }
    return { together: "", refusals };
  }

  function sealUnderFieldsButton() {
    const use = document.createElement("button");
    use.type = "button";
    use.id = "seal-use-suggested";
    use.textContent = say("use-suggested");
    use.addEventListener("click", sealFiles);
    return use;
  }

  // The refusals; a name that DOS does not take goes in the list's field
  // for its file, to seal under or change.
  function showRefusals(refusals) {
    const lines = refusals.map(({ file, reason, suggestion }) => {
      const line = say("seal-refused-file", { name: storedName(file), reason });
      return suggestion === null ? line : `${line} (${say("suggested", { suggestion })})`;
    });
    const extra = [];
    const suggested = refusals.filter(({ suggestion }) => suggestion !== null);
    if (suggested.length > 0) {
      for (const { file, suggestion } of suggested) {
        state.renames.set(file, suggestion);
      }
      showSealFiles();
      lines.push(say("seal-as-next"));
      extra.push(sealUnderFieldsButton());
    }
    refuseSeal(say("seal-refused-files", { count: refusals.length }), lines, extra);
  }

  // As seal FILE... with the keyword typed twice: the files in the order
  // chosen, under their names, with their modification times.
  async function sealFiles() {
    if (notReady("seal-result")) {
      return;
    }
    performance.mark("moji-seal-started");
    offerSealed(null);
    const files = state.sealFiles;
    if (files.length === 0) {
      refuseSeal(say("no-files"));
      return;
    }
    const keyword = element("keyword").value;
    if (keyword !== element("keyword-again").value) {
      refuseSeal(say("keywords-differ"));
      return;
    }
    const name = element("seal-name").value.trim();
    if (name === "" || /[/\\\0]/.test(name)) {
      refuseSeal(say("no-seal-name"));
      return;
    }
    const dos = element("target").value === "dos";
    const module = state.module;
    const typed = checkTypedNames();
    if (typed.length > 0) {
      refuseSeal(say("seal-as-refused-head", { count: typed.length }),
                 typed.map(({ file, text }) => say("seal-refused-file", { name: file.name, reason: text })),
                 [sealUnderFieldsButton()]);
      typed[0].input.focus();
      return;
    }
    showResult("seal-result", { tone: "busy", head: say("sealing", { count: filesText(files.length) }) });
    // Every file is checked, and given its room, before any is read.
    const { together, refusals } = addSealFiles(dos);
    if (together !== "" || refusals.length > 0) {
      module._moji_seal_end();
      if (together !== "") {
        refuseSeal(say("seal-refused", { reason: together }));
      } else {
        showRefusals(refusals);
      }
      return;
    }
    for (const [index, file] of files.entries()) {
      if (!await readInto(file, module._moji_seal_member_data(index))) {
        refuseSeal(say("seal-refused", { reason: say("member-unread", { name: file.name }) }));
        module._moji_seal_end();
        return;
      }
    }
    const keywordAddress = copyString(keyword);
    const refused = module._moji_seal_finish(keywordAddress);
    module._free(keywordAddress);
    if (refused) {
      refuseSeal(say("seal-refused", { reason: moduleText(module._moji_seal_message()) }));
      module._moji_seal_end();
      return;
    }
    const result = module._moji_seal_result();
    const size = module._moji_seal_result_size();
    offerSealed(module.HEAPU8.subarray(result, result + size), name);
    module._moji_seal_end();
    const chosen = element("target").value;
    const target = say(`target-${chosen}`);
    showResult("seal-result", { tone: "good", head: say("sealed", { name, size, files: filesText(files.length), target }),
                                lines: [say(`sealed-${chosen}-next`,
                                            { name, path: mojiShellPath(name) })] });
    performance.measure("moji-sealed", { start: "moji-seal-started", detail: moduleMemory() });
  }

  // --- Files from choosers and drops -----------------------------------------

  // A chooser keeps showing what was chosen; it forgets it as it is
  // opened again, so that choosing the same file again is a change.
  function takeChosen(input, handle) {
    input.addEventListener("click", () => {
      input.value = "";
    });
    input.addEventListener("change", () => {
      if (input.files.length > 0) {
        handle([...input.files]);
      }
    });
  }
  // A chooser, as a drop on its box, sends a file where its bytes call for.
  takeChosen(element("open-text"), (files) => takeFile(files[0], files.length, "view-result"));
  takeChosen(element("open-archive"), (files) => takeFile(files[0], files.length, "open-result"));
  takeChosen(element("seal-files"), chooseSealFiles);

  // The whole page takes dropped files. Files dropped on the sealing task
  // are sealed; elsewhere the first goes where its bytes call for.
  const taskUnder = (event) => (event.target instanceof Element ? event.target.closest(".task") : null);
  function markDropTarget(task) {
    for (const node of document.querySelectorAll(".task.dragging")) {
      node.classList.remove("dragging");
    }
    task?.classList.add("dragging");
  }
  document.addEventListener("dragover", (event) => {
    if (![...(event.dataTransfer?.types ?? [])].includes("Files")) {
      return;
    }
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    markDropTarget(taskUnder(event));
  });
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) {
      markDropTarget(null);
    }
  });
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    markDropTarget(null);
    const files = [...(event.dataTransfer?.files ?? [])];
    if (files.length === 0) {
      return;
    }
    const task = taskUnder(event)?.id;
    if (task === "seal-task") {
      chooseSealFiles(files);
    } else {
      takeFile(files[0], files.length, { "text-task": "view-result", "archive-task": "open-result" }[task] ?? null);
    }
  });

  element("unlock").addEventListener("click", () => openArchive());
  state.sealFiles = [];
  state.renames = new Map();
  state.renameFields = new Map();
  element("seal").addEventListener("click", sealFiles);
  element("target").addEventListener("change", () => {
    state.renames = new Map();
    showSealFiles();
  });
  element("seal-name").addEventListener("input", () => {
    state.sealNameEdited = element("seal-name").value !== "";
  });
  element("keyword").addEventListener("keydown", (event) => {
    if (event.key === "Enter" && state.archive) {
      openArchive();
    }
  });

  element("status").textContent = say("loading");
  createModule({ mojiPage: services }).then((module) => {
    state.module = module;
    takeLimits(module);
    showSealFiles(); // the DOS output name, for files chosen before
    document.body.dataset.ready = "true";
    element("status").textContent = say("ready");
  }, (error) => {
    element("status").textContent = say("start-failed", { reason: String(error) });
  });
}
