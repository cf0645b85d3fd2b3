#!/usr/bin/env bash
# Runs a cross-compiled program under Wine in the session wine_session.sh opened.
#   wine_run.sh <session folder> <DLL folders, colon-separated> <program.exe> [arguments...]
# The program finds its DLLs through WINEPATH and Qt's plug-ins through QT_PLUGIN_PATH; its
# output is collected in a file, so that Wine's helper processes, which outlive it, do not keep
# ctest waiting.
set -uo pipefail
dir=$1
dll_dirs=$2
shift 2
if [ ! -f "$dir/session.env" ]; then
  echo "no Wine session in $dir (run the test windows_session_start first)" >&2
  exit 1
fi
# shellcheck disable=SC1091
. "$dir/session.env"
win_path() { printf 'Z:%s' "${1//\//\\}"; }
winepath=""
IFS=: read -ra dirs <<<"$dll_dirs"
for d in "${dirs[@]}"; do
  [ -n "$d" ] && winepath+="$(win_path "$d");"
done
export WINEPATH=$winepath
for d in "${dirs[@]}"; do
  if [ -d "$d/../plugins" ]; then
    QT_PLUGIN_PATH=$(win_path "$(cd "$d/../plugins" && pwd)")
    export QT_PLUGIN_PATH
  fi
done
# Wine drops the variables whose names start with QT_; the test programs take them back from
# these (tests/support/wine_qt_env.h).
for name in $(compgen -e); do
  if [[ $name == QT_* ]]; then export "TAVREL_WINE_ENV_$name=${!name}"; fi
done
out=$(mktemp)
log=$(mktemp --suffix=.txt)
trap 'rm -f "$out" "$log"' EXIT
args=("$@")
# A Qt Test program built for Windows writes its report where Wine does not pass it on; it is
# asked to write it into a file instead, shown below with the rest.
[ "${TAVREL_WINE_QTEST:-0}" = 1 ] && args+=(-o "$(win_path "$log"),txt")
timeout -k 10 "${TAVREL_WINE_TIMEOUT:-580}" wine "${args[@]}" >"$out" 2>&1 </dev/null
rc=$?
# Wine writes the program's text as it is; drop the carriage returns of Windows line ends.
tr -d '\r' <"$out"
tr -d '\r' <"$log"
exit $rc
