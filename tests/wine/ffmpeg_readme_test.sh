#!/usr/bin/env bash
# Runs the ffmpeg lines of the README's "### ffmpeg" section as a user pastes them into cmd.exe,
# against simcam.ax in a fresh Wine prefix of the module's architecture, with ffmpeg 4.1 for
# Windows from the npm registry (fetched once into CACHE_DIR), and checks what each line wrote.
#
#   ffmpeg_readme_test.sh SIMCAM.ax README.md CACHE_DIR
#
# Exit code: 0 when every line worked and wrote what it should; 1 otherwise; 77 (ctest: skipped,
# with the reason printed) when ffmpeg cannot be fetched or the Wine the module needs is missing.
set -u

[ $# -eq 3 ] || { echo "usage: $0 SIMCAM.ax README.md CACHE_DIR" >&2; exit 2; }
simcam=$(readlink -f "$1")
readme=$2
cache=$3

skip() {
  echo "SKIPPED: $*"
  exit 77
}

# Pages and renderers want a display; ffmpeg's device input runs in one as users run it.
if [ -z "${DISPLAY:-}" ] && [ -z "${FFMPEG_TEST_IN_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null 2>&1 || skip "no DISPLAY and no xvfb-run"
  export FFMPEG_TEST_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$@"
fi

# The COFF machine field of the module's PE header: which ffmpeg, which Wine.
off=$(od -An -tu4 -j60 -N4 "$simcam" | tr -d ' ')
machine=$(od -An -tx2 -j$((off + 4)) -N2 "$simcam" | tr -d ' \n')
case "$machine" in
  8664) package=win32-x64 loader=/usr/lib/wine/wine64 ;;
  014c) package=win32-ia32 loader=/usr/lib/wine/wine ;;
  *) echo "not a Windows module: $simcam"; exit 1 ;;
esac
[ -x "$loader" ] || skip "$loader is missing (scripts/setup.sh windows installs Wine)"

# npm and Wine want a home directory; CI may run without one.
mkdir -p "$cache"
export HOME=${HOME:-$(readlink -f "$cache")}

exe=$cache/$package/package/ffmpeg.exe
if [ ! -f "$exe" ]; then
  command -v npm >/dev/null 2>&1 || skip "npm is missing (scripts/setup.sh windows installs it)"
  rm -rf "$cache/$package"
  mkdir -p "$cache/$package"
  if ! (cd "$cache/$package" &&
        timeout 300 npm pack --silent "@ffmpeg-installer/$package@4.1.0" >npm.log 2>&1 &&
        tar -xzf ffmpeg-installer-*.tgz package/ffmpeg.exe); then
    reason=$(tail -n 3 "$cache/$package/npm.log" 2>/dev/null | tr '\n' ' ')
    rm -rf "$cache/$package"
    skip "@ffmpeg-installer/$package@4.1.0 could not be fetched from the npm registry: $reason"
  fi
fi

# The lines: inside the fenced blocks of the section, each that starts with "ffmpeg ".
mapfile -t lines < <(awk '/^### ffmpeg/ { on = 1; next }
                          on && /^#/ { on = 0 }
                          on && /^```/ { fence = !fence; next }
                          on && fence && /^ffmpeg / { print }' "$readme")
[ ${#lines[@]} -gt 0 ] || { echo "no ffmpeg lines in the README's ffmpeg section"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ffmpeg-readme.XXXXXX")
export WINEPREFIX=$work/prefix WINELOADER=$loader WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv,winepulse.drv,wineoss.drv=d"
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp
unset WINEARCH
[ "$machine" = 014c ] && export WINEARCH=win32
cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

timeout 300 "$loader" wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
timeout 120 "$loader" regsvr32 /s "$(winepath -w "$simcam" 2>/dev/null)" ||
  { echo "regsvr32 of simcam.ax failed"; exit 1; }

# A batch of the lines as pasted, each followed by its exit code; ffmpeg.exe beside it, as
# after unpacking it into the folder one works in.
run=$work/run
mkdir -p "$run"
cp "$exe" "$run/ffmpeg.exe"
{
  echo "@echo off"
  for i in "${!lines[@]}"; do
    echo "${lines[$i]} 2> line$i.txt"
    echo ">rc$i.txt echo %ERRORLEVEL%"
  done
} | sed 's/$/\r/' >"$run/lines.bat"
(cd "$run" && timeout 600 "$loader" cmd /c lines.bat >/dev/null 2>&1)

failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
for i in "${!lines[@]}"; do
  rc=$(tr -d '\r\n ' <"$run/rc$i.txt" 2>/dev/null)
  if [[ "${lines[$i]}" == *"-list_options true"* ]]; then
    # ffmpeg ends a listing with "Immediate exit requested"; the camera's format comes first.
    first=$(grep -m1 -o -E 'pixel_format=[a-z0-9]*  min s=[0-9x]*|unknown compression type 0x[0-9A-F]*' \
      "$run/line$i.txt")
    [ "$first" = "pixel_format=gray  min s=640x480" ] ||
      fail "${lines[$i]}: first option '$first'"
  elif [ "$rc" != 0 ]; then
    fail "${lines[$i]}: exit code '$rc'"
    tail -n 5 "$run/line$i.txt" 2>/dev/null
  fi
done

# What the lines wrote. Raw frames: frames x frame bytes; frame CRCs: size, time base (the rate
# ffmpeg was told) and frame count, every frame different; pictures: PNG of that size.
raw() {  # FILE BYTES
  local bytes
  bytes=$(stat -c %s "$run/$1" 2>/dev/null || echo missing)
  [ "$bytes" = "$2" ] || fail "$1: $bytes bytes, not $2"
}
crc() {  # FILE WIDTHxHEIGHT TIMEBASE FRAMES FRAMEBYTES
  local f=$run/$1 frames distinct
  grep -qx "#dimensions 0: $2" "$f" 2>/dev/null || fail "$1: not $2"
  grep -qx "#tb 0: $3" "$f" 2>/dev/null || fail "$1: time base not $3"
  frames=$(grep -c "^0, .* $5, 0x" "$f" 2>/dev/null)
  distinct=$(grep "^0, " "$f" 2>/dev/null | awk -F', *' '{ print $NF }' | sort -u | wc -l)
  [ "$frames" = "$4" ] || fail "$1: $frames frames of $5 bytes, not $4"
  [ "$distinct" = "$frames" ] || fail "$1: $distinct different frames of $frames"
}
png() {  # FILE WIDTH HEIGHT
  local f=$run/$1
  [ "$(head -c 8 "$f" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    { fail "$1: no PNG"; return; }
  local w h
  w=$(od -An -tu1 -j16 -N4 "$f" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
  h=$(od -An -tu1 -j20 -N4 "$f" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
  [ "$w x $h" = "$2 x $3" ] || fail "$1: $w x $h, not $2 x $3"
}
raw mosaic.raw $((30 * 640 * 480))
png mosaic.png 640 480
raw y422.raw $((30 * 640 * 480 * 2))
png y422.png 640 480
png rgb.png 640 480
raw y411.raw $((30 * 640 * 480 * 3 / 2))
crc region.crc 1000x500 133/4000 30 500000          # 266 packets: 30.08 frames/s
crc region422.crc 640x480 1/32 32 614400
crc loaded.crc 1000x500 133/8000 30 500000          # the saved region at 60.15 frames/s

if [ "$failed" = 0 ]; then
  echo "${#lines[@]} ffmpeg lines of the README worked as pasted ($package)"
fi
exit "$failed"
