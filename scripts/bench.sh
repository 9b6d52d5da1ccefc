#!/usr/bin/env bash
# Builds tarvik_bench (Release, with the peer libraries) into build/bench and runs it.
# Arguments go to the benchmark binary, e.g.
#   scripts/bench.sh --benchmark_filter=Y422
#   scripts/bench.sh --benchmark_repetitions=3 --benchmark_min_time=0.5
#   scripts/bench.sh --benchmark_format=json > bench.json   (the ratio table goes to stderr)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"

# Peer libraries: installed when missing (needs root or sudo).
need=()
for p in libbenchmark-dev libopencv-dev libyuv-dev libswscale-dev libdc1394-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "missing: ${need[*]}; running scripts/setup.sh --bench" >&2
  "$root/scripts/setup.sh" --bench
fi

cmake -S "$root" -B "$build" -G Ninja -DTARVIK_BENCH=ON -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" --target tarvik_bench >&2
exec "$build/bench/tarvik_bench" "$@"
