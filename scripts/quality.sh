#!/usr/bin/env bash
# Builds tarvik_quality (bench preset) and runs it: demosaic PSNR of our kernels and the peers
# on natural colour images (by default the colour photos that python3-skimage ships).
# Arguments go to the program: [--border N] [image.png ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec "$("$root/scripts/bench-build.sh" tarvik_quality)" "$@"
