#!/usr/bin/env bash
# Builds tarvik_bench (Release, with the peer libraries) into build/bench and runs it.
# Arguments go to the benchmark binary, e.g.
#   scripts/bench.sh --benchmark_filter=Y422
#   scripts/bench.sh --benchmark_repetitions=3 --benchmark_min_time=0.5
#   scripts/bench.sh --benchmark_format=json > bench.json   (the ratio table goes to stderr)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"

"$root/scripts/setup.sh" bench >&2  # the peer libraries, when missing (root or sudo)

cmake -S "$root" -B "$build" -G Ninja -DTARVIK_BENCH=ON -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" --target tarvik_bench >&2
exec "$build/bench/tarvik_bench" "$@"
