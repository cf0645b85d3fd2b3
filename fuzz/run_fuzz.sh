#!/usr/bin/env bash
# Builds the fuzz targets with clang in a tree of their own and runs each for a while.
#
#   fuzz/run_fuzz.sh [--time SECONDS] [--build-dir DIR] [--build-only|--no-build] [TARGET...]
#
# Defaults: every target, 600 s each (TAVREL_FUZZ_TIME), tree build/fuzz-build. The corpus a
# run grows stays in the tree (DIR/corpus/TARGET); findings land in DIR/findings/.
set -euo pipefail
SRC="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TAVREL_BUILD_DIR:-$SRC/build}/fuzz-build"
SECONDS_EACH="${TAVREL_FUZZ_TIME:-600}"
BUILD_STEP=1
RUN_STEP=1
TARGETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) SECONDS_EACH="$2"; shift 2 ;;
    --build-dir) BUILD="$2"; shift 2 ;;
    --build-only) RUN_STEP=0; shift ;;
    --no-build) BUILD_STEP=0; shift ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) TARGETS+=("$1"); shift ;;
  esac
done
ALL=(fuzz_config fuzz_category_file fuzz_snippet_file fuzz_bundle fuzz_backup_zip)
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${ALL[@]}")

if [ "$BUILD_STEP" = 1 ]; then
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DTAVREL_FUZZ=ON -DTAVREL_SANITIZE=OFF \
      -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF
  fi
  cmake --build "$BUILD" --target "${TARGETS[@]}" --parallel 2
fi
[ "$RUN_STEP" = 1 ] || exit 0

# Seeds: the hand-made ones of each target and the exchange fixtures for the JSON readers.
seeds_for() {
  case "$1" in
    fuzz_backup_zip) echo "$SRC/fuzz/corpus/backup_zip" ;;
    fuzz_config) echo "$SRC/fuzz/corpus/config $SRC/tests/exchange/data" ;;
    fuzz_category_file) echo "$SRC/fuzz/corpus/category $SRC/tests/exchange/data" ;;
    fuzz_snippet_file) echo "$SRC/fuzz/corpus/snippet $SRC/tests/exchange/data" ;;
    fuzz_bundle) echo "$SRC/fuzz/corpus/bundle $SRC/tests/exchange/data" ;;
  esac
}
dict_for() {
  case "$1" in
    fuzz_backup_zip) echo "$SRC/fuzz/zip.dict" ;;
    *) echo "$SRC/fuzz/json.dict" ;;
  esac
}

# The targets write files on every run; a memory-backed folder keeps that cheap.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for t in "${TARGETS[@]}"; do
  corpus="$BUILD/corpus/$t"
  mkdir -p "$corpus" "$BUILD/findings"
  # shellcheck disable=SC2046
  if ! "$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=3072 \
      -dict="$(dict_for "$t")" -artifact_prefix="$BUILD/findings/$t-" -print_final_stats=1 \
      "$corpus" $(seeds_for "$t") >"$BUILD/$t.log" 2>&1; then
    status=1
    tail -n 60 "$BUILD/$t.log"
    echo "$t: FINDING (log $BUILD/$t.log, input in $BUILD/findings/)"
  fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$BUILD/$t.log" | grep -o '[0-9]*$' || echo '?')
  echo "$t: $runs executions in ${SECONDS_EACH}s, corpus $(ls "$corpus" | wc -l) inputs"
done
exit $status
