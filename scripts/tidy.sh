#!/usr/bin/env bash
# The naming rule (.clang-tidy) over the tree's own portable code, with the compile commands of
# the linux preset (configured here when they are missing). Fails on the first name that breaks
# the rule. Windows glue (dshowbase/, */win/) is not in that build, so it is not checked here.
# Usage: scripts/tidy.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-${JOBS:-4}}
folders=(text kinds iidc codec files recording campages filter sim viewer gst python tools bench fuzz tests)
[ -f build/linux/compile_commands.json ] || cmake --preset linux >/dev/null
regex="$PWD/($(IFS='|'; echo "${folders[*]}"))/.*\\.cpp\$"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
if ! run-clang-tidy -p build/linux -j "$jobs" -quiet "$regex" >"$out" 2>&1 ||
   grep -q 'error:' "$out"; then
  grep -E 'error:|note:' "$out" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
  echo "tidy: names break the rule of docs/architecture.md" >&2
  exit 1
fi
echo "tidy: ${folders[*]}: every name follows the rule"
