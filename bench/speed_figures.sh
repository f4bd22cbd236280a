#!/usr/bin/env bash
# Prints, in one run, the speed figures that are set against gzip and the
# DOS machine: seal -o (one job and one a core; beside gzip -9), seal -t's
# start (beside gzip -t), the Linux self-extractor and seal -t on a large
# image (beside gzip -d), and the DOS programs in DOSBox at 3000 cycles.
#
# usage: bench/speed_figures.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}

section() { printf '\n== %s\n' "$1"; }

section "seal -o, and beside gzip -9"
python3 bench/seal/seal_figures.py "$build" 7
section "seal -t of a tiny archive, beside gzip -t"
python3 bench/seal/start_figures.py "$build"
section "a large image: the Linux self-extractor and seal -t, beside gzip -d"
python3 bench/unseal/large_figures.py "$build" 100 3
section "DOS, in DOSBox at 3000 cycles"
python3 bench/dos/dos_figures.py "$build"
