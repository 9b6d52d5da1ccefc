#!/usr/bin/env bash
# Builds tarvik_quality into build/bench and runs it: demosaic PSNR of our kernels and the
# peers on natural colour images (by default the colour photos that python3-skimage ships).
# Arguments go to the program: [--border N] [image.png ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"

"$root/scripts/setup.sh" bench >&2  # the peer libraries, when missing (root or sudo)

cmake -S "$root" -B "$build" -G Ninja -DTARVIK_BENCH=ON -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" --target tarvik_quality >&2
exec "$build/bench/tarvik_quality" "$@"
