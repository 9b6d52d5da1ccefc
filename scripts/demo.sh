#!/usr/bin/env bash
# Installs what is missing, builds the Linux tool and converts the built-in sample Bayer frame.
# Usage: scripts/demo.sh [OUTPUT.png]   (default: demo.png, where the caller stands)
set -euo pipefail
out=${1:-demo.png}
[[ "$out" == /* ]] || out="$PWD/$out"
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target tarvik-convert
build/linux/tools/tarvik-convert --demo "$out"
echo "wrote $out"
