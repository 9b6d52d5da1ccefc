#!/usr/bin/env bash
# Builds the modules for both Windows architectures and lays out the package:
#   dist/tarvik-2.1.0/{x64,x86}/{tarvik,solmet,simcam}.ax, include/*.h, INSTALL.txt
# and the same as dist/tarvik-2.1.0-windows.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
name=tarvik-2.1.0
rm -rf "dist/$name" "dist/$name-windows.zip"
for preset in windows-x64 windows-x86; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j6 --target tarvik solmet simcam
  cmake --install "build/$preset" --prefix "dist/$name"
done
(cd dist && cmake -E tar cf "$name-windows.zip" --format=zip "$name")
echo "dist/$name-windows.zip"
