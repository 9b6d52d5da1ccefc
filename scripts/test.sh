#!/usr/bin/env bash
# Builds presets and runs their tests: the Linux unit tests natively and the naming rule
# (scripts/tidy.sh) over the Linux build's code (also under ASan + UBSan,
# and the threads test under TSan), the fuzz targets for a bounded time (scripts/fuzz.sh), the
# Windows programs under Wine, and the setup program (setup: scripts/package.sh, then its tests
# in a 64-bit and a 32-bit Wine prefix). With CI=true warnings are errors.
# Usage: scripts/test.sh [linux|linux-asan|linux-tsan|fuzz|windows-x64|windows-x86|setup ...]
#        (default: all of them; JOBS=N builds and tests N at a time, default nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux linux-asan linux-tsan fuzz windows-x64 windows-x86 setup)
needs=()
[[ " ${presets[*]} " == *" windows-"* || " ${presets[*]} " == *" setup "* ]] && needs+=(windows)
[[ " ${presets[*]} " == *" fuzz "* ]] && needs+=(fuzz)
scripts/setup.sh "${needs[@]}"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
for preset in "${presets[@]}"; do
  echo "== $preset"
  start=$SECONDS
  if [ "$preset" = fuzz ]; then
    JOBS=$jobs scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
  elif [ "$preset" = setup ]; then
    for arch in windows-x64 windows-x86; do
      cmake --preset "$arch" -DTARVIK_WERROR=$werror >/dev/null
    done
    JOBS=$jobs scripts/package.sh
    for arch in windows-x64 windows-x86; do
      cmake --build --preset "$arch" -j "$jobs" --target wine_setup_test
      ctest --test-dir "build/$arch" -L setup --output-on-failure -j "$jobs"
    done
  else
    cmake --preset "$preset" -DTARVIK_WERROR=$werror >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
    # The naming rule, over the compile commands of this build.
    if [ "$preset" = linux ]; then scripts/tidy.sh "$jobs"; fi
  fi
  echo "== $preset: $((SECONDS - start)) s"
done
