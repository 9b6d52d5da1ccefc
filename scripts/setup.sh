#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing for the given jobs (root or sudo).
#   scripts/setup.sh            the Linux build and its tests
#   scripts/setup.sh windows    ... and the Windows cross builds with Wine to run their tests,
#                               NSIS for the setup program, npm to fetch ffmpeg for Windows
#   scripts/setup.sh bench      ... and the peer libraries of the benchmarks
#   scripts/setup.sh fuzz       ... and clang with libFuzzer for the fuzz targets
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev googletest libpng-dev
          nlohmann-json3-dev
          # the naming rule (scripts/tidy.sh)
          clang-tidy
          # the GStreamer plugin, and the elements and the GigE Vision camera its tests run with
          libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
          gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
          gstreamer1.0-plugins-base-apps
          aravis-tools libaravis-0.8-0
          # the Python module (Debian's own interpreter), its tests, and pip install / a wheel
          python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest
          python3-pip python3-venv python3-setuptools python3-wheel python3-build)
for job in "$@"; do
  case "$job" in
    windows) packages+=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 wine32:i386 xvfb xauth
                     nsis) ;;
    bench) packages+=(libbenchmark-dev libopencv-dev libyuv-dev libswscale-dev libdc1394-dev
                      libraw-dev python3-skimage python3-opencv) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    *) echo "setup.sh: unknown job '$job' (windows, bench, fuzz)" >&2; exit 2 ;;
  esac
  # npm fetches ffmpeg for Windows, which a test runs the README's lines with; a machine that
  # has an npm of its own keeps it.
  if [ "$job" = windows ] && ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
# 32-bit Wine runs the x86 test programs.
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
