#!/usr/bin/env bash
# Lists the C++ files of the project that clang-format (with the root .clang-format) would
# change, and fails when there is any. Run it with --fix to format them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
off=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || off+=("$f")
done
if [ ${#off[@]} -gt 0 ]; then
  echo "Not formatted with .clang-format (scripts/check_format.sh --fix formats them):" >&2
  printf '  %s\n' "${off[@]}" >&2
  exit 1
fi
echo "Formatting: all ${#files[@]} files follow .clang-format."
