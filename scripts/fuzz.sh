#!/usr/bin/env bash
# Builds the fuzz targets (fuzz preset: clang, ASan + UBSan, libFuzzer) and runs each for
# SECONDS (default 30) from its seeds in fuzz/corpus/<target>/, the targets side by side.
# Any crash, sanitizer report, leak or time-out fails; the input that caused it is kept in
# build/fuzz/findings/<target>/: add it to fuzz/corpus/<target>/ as a regression case.
# Usage: scripts/fuzz.sh [SECONDS [TARGET ...]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(fuzz_convert_frame fuzz_tool_input fuzz_simd_rows fuzz_sidecar fuzz_saved_settings)
scripts/setup.sh fuzz
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake --preset fuzz -DTARVIK_WERROR=$werror >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"
out=build/fuzz/runs
rm -rf "$out" build/fuzz/findings
pids=()
for t in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the repository's seeds are only read.
  mkdir -p "$out/$t" build/fuzz/findings/$t
  build/fuzz/fuzz/"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/findings/$t/ \
    "$out/$t" fuzz/corpus/"$t" >"$out/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log")
    echo "fuzz $t: ${execs:-?} runs in ${seconds} s, no finding"
  else
    failed=1
    echo "fuzz $t: FINDING (inputs in build/fuzz/findings/$t/)"
    tail -n 40 "$out/$t.log"
  fi
done
exit $failed
