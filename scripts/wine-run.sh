#!/usr/bin/env bash
# Runs one Windows program under Wine in a throw-away prefix and passes its exit code through.
#
#   wine-run.sh PROGRAM.exe [ARGS...]
#
# This is the CMAKE_CROSSCOMPILING_EMULATOR of the mingw-w64 toolchain files, so ctest calls it
# for every Windows test program. Each call:
#   - picks the Wine loader from the PE header (64-bit or 32-bit program),
#   - creates a fresh WINEPREFIX in a temporary directory (no mono/gecko prompts, no debug
#     chatter unless WINEDEBUG is set by the caller),
#   - starts a virtual X server (xvfb-run -a) when no DISPLAY is set, because tests create windows,
#   - stops the prefix's wineserver and removes the prefix afterwards.
# Exit code: the program's; 125 when this script cannot run it; 77 when the program is 32-bit
# and no 32-bit Wine is installed.
# Environment:
#   WINE_RUN_KEEP_PREFIX=1   keep the prefix (its path is printed) for a post-mortem
#   WINE_RUN_TIMEOUT=SECONDS kill the program after this long (default 600)
#   WINE64 / WINE32          loader to use instead of the one found on this machine
set -u

die() {
  echo "wine-run: $*" >&2
  exit 125
}

[ $# -ge 1 ] || die "usage: wine-run.sh PROGRAM.exe [ARGS...]"

# Without a display, run ourselves again inside a virtual X server. A random start number keeps
# parallel ctest jobs from racing for the same display.
if [ -z "${DISPLAY:-}" ] && [ -z "${WINE_RUN_IN_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null 2>&1 || die "no DISPLAY and xvfb-run is not installed"
  export WINE_RUN_IN_XVFB=1
  exec xvfb-run -n $((100 + RANDOM % 800)) -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    "$0" "$@"
fi

program=$1
shift
[ -f "$program" ] || die "no such program: $program"

# The COFF machine field of the PE header: 0x8664 = x86-64, 0x014c = i386.
pe_machine() {
  local off sig
  off=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$off" ] || return 1
  sig=$(od -An -tx1 -j"$off" -N4 "$1" 2>/dev/null | tr -d ' \n')
  [ "$sig" = "50450000" ] || return 1
  od -An -tx2 -j$((off + 4)) -N2 "$1" | tr -d ' \n'
}

find_loader() {
  local c
  for c in "$@"; do
    if [ -n "$c" ] && [ -x "$c" ] && [ ! -d "$c" ]; then
      echo "$c"
      return 0
    fi
    if [ -n "$c" ] && command -v "$c" >/dev/null 2>&1; then
      command -v "$c"
      return 0
    fi
  done
  return 1
}

machine=$(pe_machine "$program") || die "not a Windows PE program: $program"
case "$machine" in
  8664)
    loader=$(find_loader "${WINE64:-}" /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine64 \
      wine64) || die "64-bit Wine (wine64) is not installed"
    ;;
  014c)
    # Debian puts the 32-bit loader at /usr/lib/wine/wine (package wine32:i386). The generic
    # "wine" wrapper would fall back to wine64, which cannot run a 32-bit program here.
    # Exit code 77 tells this case apart (ctest reports such a test as skipped, not passed).
    if ! loader=$(find_loader "${WINE32:-}" /usr/lib/wine/wine /usr/lib/i386-linux-gnu/wine/wine); then
      echo "wine-run: 32-bit Wine is not installed, so $program (i386) cannot run;" \
        "install it with: dpkg --add-architecture i386 && apt-get update && apt-get install wine32:i386" >&2
      exit 77
    fi
    ;;
  *) die "unsupported PE machine 0x$machine: $program" ;;
esac

command -v timeout >/dev/null 2>&1 || die "timeout (coreutils) is not installed"
wineserver_bin=$(find_loader "${WINESERVER:-}" wineserver /usr/lib/wine/wineserver) ||
  die "wineserver is not installed"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX") || die "cannot create a temporary directory"
export WINEPREFIX=$tmp/prefix
# Wine keeps its server socket directory under TMPDIR: inside ours, it goes away with the prefix.
mkdir -p "$tmp/tmp"
export TMPDIR=$tmp/tmp
export WINELOADER=$loader
export WINEDEBUG=${WINEDEBUG:--all}
# No mono and no gecko (their installers would ask and wait), no desktop menu entries in the
# user's home, no sound drivers (tests play nothing; ALSA and PulseAudio only add noise).
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv,winepulse.drv,wineoss.drv=d}
# Wine wants a home directory; CI may run without one.
export HOME=${HOME:-$tmp}
unset WINEARCH
[ "$machine" = "014c" ] && export WINEARCH=win32

cleanup() {
  # Only the wineserver of our own prefix is stopped.
  WINEPREFIX=$WINEPREFIX "$wineserver_bin" -k >/dev/null 2>&1
  WINEPREFIX=$WINEPREFIX "$wineserver_bin" -w >/dev/null 2>&1
  if [ "${WINE_RUN_KEEP_PREFIX:-0}" = "1" ]; then
    echo "wine-run: prefix kept at $WINEPREFIX" >&2
  else
    rm -rf "$tmp"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Create the prefix; its output is noise unless it fails. On a loaded machine a fresh prefix
# now and then fails to start within a fraction of a second: a second, fresh prefix is made then.
booted=0
for attempt in 1 2; do
  if timeout --kill-after=10 300 "$loader" wineboot -i >"$tmp/wineboot.log" 2>&1; then
    booted=1
    break
  fi
  "$wineserver_bin" -k >/dev/null 2>&1
  "$wineserver_bin" -w >/dev/null 2>&1
  rm -rf "$WINEPREFIX"
done
if [ "$booted" != 1 ]; then
  cat "$tmp/wineboot.log" >&2
  die "wineboot failed twice"
fi

timeout_s=${WINE_RUN_TIMEOUT:-600}
timeout --kill-after=10 "$timeout_s" "$loader" "$program" "$@"
rc=$?
[ $rc -eq 124 ] && echo "wine-run: $program timed out after ${timeout_s}s" >&2
exit $rc
