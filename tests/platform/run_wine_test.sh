#!/usr/bin/env bash
# Runs the cross-compiled Win32 backend test under Wine on a virtual X server of its own, in a
# fresh Wine prefix. Usage: run_wine_test.sh <test.exe> <prefix folder>
set -euo pipefail
exe=$1
prefix=$2
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree=;mshtml="
exec timeout -k 10 400 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
  trap "wineserver -k >/dev/null 2>&1 || true" EXIT
  wine wineboot --init >/dev/null 2>&1
  # Managed windows cost a 2 s wait each for a window manager that is not there.
  wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  wine "$0"
' "$exe"
