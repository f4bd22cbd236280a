// Starts the page's module. Its code travels gzipped inside mojiview.js (as
// mojiModuleWasm, in base64: the page, opened from disk, fetches nothing),
// is unpacked by the browser's own DecompressionStream and handed to
// Emscripten's factory, which then compiles it without looking for a file.
// Takes and gives what createMojiModule does: the module's settings, a
// promise of the module.
async function loadMojiModule(settings) {
  const text = atob(mojiModuleWasm);
  const packed = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) {
    packed[i] = text.charCodeAt(i);
  }
  const unpacked = new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"));
  const wasmBinary = new Uint8Array(await new Response(unpacked).arrayBuffer());
  return createMojiModule({ ...settings, wasmBinary });
}
