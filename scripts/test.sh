#!/usr/bin/env bash
# Builds every preset and runs every test: Linux unit tests natively, Windows programs under Wine.
# Usage: scripts/test.sh [linux|windows-x64|windows-x86 ...]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows
jobs=$(nproc)
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux windows-x64 windows-x86)
for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
