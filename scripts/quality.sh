#!/usr/bin/env bash
# Builds tarvik_quality into build/bench and runs it: demosaic PSNR of our kernels and the
# peers on natural colour images (by default the colour photos that python3-skimage ships).
# Arguments go to the program: [--border N] [image.png ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"

need=()
for p in libbenchmark-dev libopencv-dev libyuv-dev libswscale-dev libdc1394-dev libpng-dev python3-skimage; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "missing: ${need[*]}; running scripts/setup.sh --bench" >&2
  "$root/scripts/setup.sh" --bench
fi

cmake -S "$root" -B "$build" -G Ninja -DTARVIK_BENCH=ON -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" --target tarvik_quality >&2
exec "$build/bench/tarvik_quality" "$@"
