#!/usr/bin/env bash
# Builds tarvik_bench (bench preset: Release, with the peer libraries) and runs it. Arguments go
# to the benchmark binary, e.g.
#   scripts/bench.sh --benchmark_filter=Y422
#   scripts/bench.sh --benchmark_repetitions=3 --benchmark_min_time=0.5
#   scripts/bench.sh --benchmark_format=json > bench.json   (the ratio table goes to stderr)
#   scripts/bench.sh graph    frames per second of tarvik.ax in a filter graph under Wine
#   scripts/bench.sh scene    the simulated camera's scene per kind and size: natively, and the
#                             x64 and x86 Windows builds under Wine
#   scripts/bench.sh rates    every mode of every profile of simcam.ax at its fastest rate in a
#                             graph under Wine, x64 and x86
#   scripts/bench.sh gst      tarvikconvert against GStreamer's bayer2rgb and videoconvert
#   scripts/bench.sh python   the Python module against cv2 in one process (bench/python_bench.py;
#                             --quick for a short run)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" = graph ]; then
  cd "$root"
  scripts/setup.sh windows
  cmake --preset windows-x64 >/dev/null
  cmake --build --preset windows-x64 -j "${JOBS:-$(nproc)}"
  exec ctest --test-dir build/windows-x64 -L bench -V
fi
if [ "${1:-}" = rates ]; then
  cd "$root"
  scripts/setup.sh windows
  for preset in windows-x64 windows-x86; do
    cmake --preset $preset >/dev/null
    cmake --build --preset $preset -j "${JOBS:-$(nproc)}"
    ctest --test-dir build/$preset -R wine_simcam_rates_bench -V | grep -v '^[0-9]*: \['
  done
  exit 0
fi
if [ "${1:-}" = scene ]; then
  cd "$root"
  shift
  scripts/setup.sh windows
  for preset in linux windows-x64 windows-x86; do
    cmake --preset $preset >/dev/null
    cmake --build --preset $preset -j "${JOBS:-$(nproc)}" --target simcam_scene_bench >/dev/null
  done
  build/linux/sim/simcam_scene_bench "$@"
  for preset in windows-x64 windows-x86; do
    scripts/wine-run.sh build/$preset/sim/simcam_scene_bench.exe "$@"
  done
  exit 0
fi
if [ "${1:-}" = gst ]; then
  shift
  exec "$("$root/scripts/bench-build.sh" tarvik_gst_bench)" "$@"
fi
if [ "${1:-}" = python ]; then
  shift
  "$root/scripts/bench-build.sh" _tarvik >/dev/null
  PYTHONPATH="$root/build/bench/python" exec /usr/bin/python3 "$root/bench/python_bench.py" "$@"
fi
exec "$("$root/scripts/bench-build.sh" tarvik_bench)" "$@"
