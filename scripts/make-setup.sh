#!/usr/bin/env bash
# Builds the setup program (NSIS) from a package folder as scripts/package.sh lays it out:
#   make-setup.sh PACKAGE_DIR VERSION OUTPUT.exe
# The setup program carries every file of the folder's x64/, x86/ and include/ (so it and the
# zip hold the same files), and registers every .ax module among them.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: make-setup.sh PACKAGE_DIR VERSION OUTPUT.exe" >&2; exit 2; }
package=$(realpath "$1")
version=$2
output=$(realpath -m "$3")
script=$(realpath "$(dirname "$0")/../setup/tarvik.nsi")
command -v makensis >/dev/null || { echo "make-setup.sh: makensis (package nsis) is missing" >&2; exit 2; }

files=$(mktemp --suffix=.nsh)
trap 'rm -f "$files"' EXIT
# One macro line per file: the folder it comes from and its name.
entries() {
  local folder path
  for folder in x64 x86 include; do
    for path in "$package/$folder"/$1; do
      if [ -f "$path" ]; then
        printf '  !insertmacro ${DO} %s "%s"\n' "$folder" "$(basename "$path")"
      fi
    done
  done
}
{
  echo '!macro PACKAGE_FILES DO'
  entries '*'
  echo '!macroend'
  echo '!macro PACKAGE_MODULES DO'
  entries '*.ax'
  echo '!macroend'
} >"$files"
mkdir -p "$(dirname "$output")"
makensis -V2 -NOCD -DVERSION="$version" -DPACKAGE="$package" -DFILES="$files" \
  -DOUTFILE="$output" "$script"
