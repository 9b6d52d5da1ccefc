#!/usr/bin/env bash
# Builds the modules for both Windows architectures and lays out the package (VERSION: the file
# VERSION):
#   dist/tarvik-VERSION/{x64,x86}/{tarvik,solmet,simcam}.ax and tarvik-view.exe, include/*.h,
#   INSTALL.txt,
# the same as dist/tarvik-VERSION-windows.zip, and the setup program that installs it,
# dist/tarvik-VERSION-setup.exe. JOBS=N builds N at a time (default 6).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows
version=$(cat VERSION)
name=tarvik-$version
rm -rf "dist/$name" "dist/$name-windows.zip" "dist/$name-setup.exe"
for preset in windows-x64 windows-x86; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "${JOBS:-6}" --target tarvik solmet simcam tarvik-view
  cmake --install "build/$preset" --prefix "dist/$name"
done
(cd dist && cmake -E tar cf "$name-windows.zip" --format=zip "$name")
scripts/make-setup.sh "dist/$name" "$version" "dist/$name-setup.exe"
echo "dist/$name-windows.zip"
echo "dist/$name-setup.exe"
