// The page's zip writer, bundled with fflate into the site's zip.js.
// mojiZip(entries) gives the bytes of a .zip that holds the entries in the
// order given, each at its path, after a folder entry for each folder on
// its way that no earlier entry brought; names that are not ASCII are
// flagged UTF-8. Files are deflated (fflate keeps a block stored where
// deflating would make it larger); folders and empty files are stored.
//   entries: [{ path: "dir/sub/name.txt", bytes: Uint8Array, modified: Date or seconds since 1970 }]
// Bad entries (a path that is absolute, empty, has "." or ".." in it, or
// is there twice; bytes that are no Uint8Array) throw an Error saying so.
import { Zip, ZipDeflate, ZipPassThrough } from "fflate";

// The times a zip's DOS date and time can hold (fflate's range).
const EARLIEST = new Date(1980, 0, 1);
const LATEST = new Date(2099, 11, 31, 23, 59, 58);

// A zip entry's system (Unix) and its attributes there: the mode in the
// upper half, DOS's folder bit in the lower.
const UNIX = 3;
const FILE_MODE = 0o100644 << 16;
const FOLDER_MODE = (0o40755 << 16) | 0x10;

function zipTime(modified) {
  const date = modified instanceof Date ? modified : new Date(Number(modified) * 1000);
  if (Number.isNaN(date.getTime()) || date < EARLIEST) {
    return EARLIEST;
  }
  return date > LATEST ? LATEST : date;
}

function mojiZip(entries) {
  const chunks = [];
  const zip = new Zip((error, chunk) => {
    if (error) {
      throw error;
    }
    chunks.push(chunk);
  });
  const add = (name, bytes, mtime) => {
    const file = bytes.length === 0 ? new ZipPassThrough(name) : new ZipDeflate(name, { level: 6 });
    file.mtime = mtime;
    // Made on Unix, with its modes: unzip reads the names of a zip made
    // on DOS in the DOS code page, the UTF-8 flag notwithstanding.
    file.os = UNIX;
    file.attrs = name.endsWith("/") ? FOLDER_MODE : FILE_MODE;
    zip.add(file);
    file.push(bytes, true);
  };
  const files = new Set();
  const folders = new Set();
  for (const entry of entries) {
    const path = String(entry.path);
    const parts = path.split("/");
    if (parts.some((part) => part === "" || part === "." || part === "..")) {
      throw new Error(`mojiZip: "${path}" is not a relative path of a file`);
    }
    if (!(entry.bytes instanceof Uint8Array)) {
      throw new Error(`mojiZip: the bytes of "${path}" are not a Uint8Array`);
    }
    if (files.has(path) || folders.has(path)) {
      throw new Error(`mojiZip: "${path}" is there twice`);
    }
    const mtime = zipTime(entry.modified);
    for (let end = 1; end < parts.length; ++end) {
      const folder = parts.slice(0, end).join("/");
      if (files.has(folder)) {
        throw new Error(`mojiZip: "${folder}" is both a file and a folder`);
      }
      if (!folders.has(folder)) {
        folders.add(folder);
        add(folder + "/", new Uint8Array(0), mtime);
      }
    }
    files.add(path);
    add(path, entry.bytes, mtime);
  }
  zip.end();
  const out = new Uint8Array(chunks.reduce((total, chunk) => total + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

globalThis.mojiZip = mojiZip;
