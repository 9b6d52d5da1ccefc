#!/usr/bin/env bash
# Makes a setup program from a changed copy of the package, for the setup tests:
#   setup_variant.sh PACKAGE_DIR VERSION OUTPUT.exe add FILE     a file more (an older release
#                                                                that shipped one today's has not)
#   setup_variant.sh PACKAGE_DIR VERSION OUTPUT.exe spoil FILE   FILE replaced by bytes that are
#                                                                no module (a setup that must fail)
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: setup_variant.sh PACKAGE_DIR VERSION OUTPUT.exe add|spoil FILE" >&2; exit 2; }
package=$1
version=$2
output=$3
change=$4
file=$5
[ -d "$package" ] || { echo "no package at $package: run scripts/package.sh first" >&2; exit 1; }
copy=$output.package
rm -rf "$copy"
mkdir -p "$(dirname "$output")"
cp -r "$package" "$copy"
case "$change" in
  add) [ ! -e "$copy/$file" ] || { echo "$file is in the package already" >&2; exit 1; } ;;
  spoil) [ -f "$copy/$file" ] || { echo "$file is not in the package" >&2; exit 1; } ;;
  *) echo "setup_variant.sh: unknown change '$change' (add, spoil)" >&2; exit 2 ;;
esac
echo "not a module: $change $file in $version" >"$copy/$file"
"$(dirname "$0")/../../scripts/make-setup.sh" "$copy" "$version" "$output"
