#!/usr/bin/env bash
# Checks scripts/wine-run.sh: the exit code comes through (zero and non-zero), arguments reach
# the program, and no prefix is left behind.
#   wine_run_test.sh WINE_RUN_SH EXIT_CODE_EXE
set -u
runner=$1
program=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0

out=$(TMPDIR=$scratch "$runner" "$program" 0 extra 2>&1)
rc=$?
if [ $rc -eq 77 ]; then
  echo "$out"
  exit 77
fi
[ $rc -eq 0 ] || { echo "exit code 0 came back as $rc: $out"; fail=1; }
echo "$out" | grep -q "arguments: 2" || { echo "arguments did not arrive: $out"; fail=1; }

TMPDIR=$scratch "$runner" "$program" 37 >/dev/null 2>&1
rc=$?
[ $rc -eq 37 ] || { echo "exit code 37 came back as $rc"; fail=1; }

left=$(ls -A "$scratch")
[ -z "$left" ] || { echo "prefix left behind: $left"; fail=1; }

"$runner" /nonexistent.exe >/dev/null 2>&1 && { echo "a missing program did not fail"; fail=1; }
[ $fail -eq 0 ] && echo "wine-run.sh passes exit codes and cleans up"
exit $fail
