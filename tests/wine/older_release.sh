#!/usr/bin/env bash
# Makes the setup program of an "older release" for the install-over test: today's package with
# one file more (a file the older release had and today's has not), as an older version.
#   older_release.sh PACKAGE_DIR OLD_VERSION EXTRA_FILE OUT_DIR
# writes OUT_DIR/tarvik-OLD_VERSION-setup.exe.
set -euo pipefail
package=$1
version=$2
extra=$3
out=$4
[ -d "$package" ] || { echo "no package at $package: run scripts/package.sh first" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
cp -r "$package" "$out/tarvik-$version"
echo "shipped with $version only" >"$out/tarvik-$version/$extra"
"$(dirname "$0")/../../scripts/make-setup.sh" "$out/tarvik-$version" "$version" \
  "$out/tarvik-$version-setup.exe"
