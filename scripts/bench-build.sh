#!/usr/bin/env bash
# What bench.sh and quality.sh share: installs the peer libraries when missing (root or sudo),
# builds TARGET with the bench preset and prints the path of the program.
# Usage: scripts/bench-build.sh TARGET
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh bench >&2
cmake --preset bench >&2
cmake --build --preset bench -j "${JOBS:-$(nproc)}" --target "$1" >&2
echo "$PWD/build/bench/bench/$1"
