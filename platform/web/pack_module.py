#!/usr/bin/env python3
"""pack_module.py GLUE WASM OUTPUT

Writes the site's mojiview.js: Emscripten's script for the module (GLUE),
then the module's code (WASM) gzipped at level 9 and in base64, as the
global mojiModuleWasm that module_loader.js unpacks in the browser. The
gzip header holds no time nor name, so that the same module gives the same
script."""

import base64
import gzip
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[0])
    glue_path, wasm_path, output_path = sys.argv[1:]
    with open(glue_path, "rb") as glue_file:
        glue = glue_file.read()
    with open(wasm_path, "rb") as wasm_file:
        wasm = wasm_file.read()
    if not wasm.startswith(b"\0asm"):
        sys.exit(f"{wasm_path} is not a WebAssembly module")
    packed = base64.b64encode(gzip.compress(wasm, compresslevel=9, mtime=0))
    with open(output_path, "wb") as output:
        output.write(glue.rstrip(b"\n") + b"\n")
        output.write(b"// The module's code, gzipped: module_loader.js unpacks it.\n")
        output.write(b'var mojiModuleWasm="' + packed + b'";\n')


if __name__ == "__main__":
    main()
