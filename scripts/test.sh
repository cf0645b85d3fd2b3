#!/usr/bin/env bash
# Installs missing packages, builds Tavrel and runs the whole test suite under a virtual X server,
# and checks that the sources follow .clang-format.
# Then builds the tests that need no display (labels unit and offscreen) a second time with the
# address and undefined-behaviour sanitizers, in build-asan/, and runs them there.
# Where the Windows dependencies are built, the Windows tree follows (see below).
# Arguments go to every ctest run. TAVREL_ASAN_TREE=0 skips the sanitized tree,
# TAVREL_ASAN_BUILD_DIR picks its folder.
# The last lines say what was skipped and why: test functions that skipped themselves, CTest
# entries skipped as a whole, and trees that were not run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${TAVREL_BUILD_DIR:-build}"
ASAN_DIR="${TAVREL_ASAN_BUILD_DIR:-build-asan}"
failed=()
# Each ctest run writes its results here (with the output of passed tests, where the skips are).
RESULTS="$(mktemp -d)"
trap 'rm -rf "$RESULTS"' EXIT
RESULT_ARGS=(--test-output-size-passed 1048576)
summary=()

# One X server for the tests that need a real display; the rest use Qt's offscreen platform.
if ./scripts/build.sh; then
  (cd "$BUILD_DIR" && xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
     ctest --output-on-failure --no-tests=error --timeout 600 \
           --output-junit "$RESULTS/main.xml" "${RESULT_ARGS[@]}" "$@") ||
    failed+=("main tree $BUILD_DIR: tests")
  summary+=(--run "main tree $BUILD_DIR" "$RESULTS/main.xml")
else
  failed+=("main tree $BUILD_DIR: build")
fi

# The sources follow .clang-format (clang-format comes with the test packages of deps.sh).
./scripts/check_format.sh || failed+=("formatting: run scripts/check_format.sh --fix")

if [ "${TAVREL_ASAN_TREE:-1}" = "1" ]; then
  # -O1 with line tables only: enough for readable reports, and the cheapest build that keeps them.
  # No reruns here: a sanitizer report is never window-manager timing.
  no_tests=error
  [ $# -gt 0 ] && no_tests=ignore  # a -R for the other tree may match nothing here
  # Configured every time, as the main tree is.
  generator=(-G Ninja)
  [ -f "$ASAN_DIR/build.ninja" ] && generator=()
  if cmake -S . -B "$ASAN_DIR" "${generator[@]}" -DCMAKE_CXX_COMPILER=g++ \
           -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DTAVREL_SANITIZE=ON \
           -DTAVREL_BUILD_BENCH=OFF &&
     cmake --build "$ASAN_DIR" --target nodisplay_tests --parallel "$(nproc)"; then
    (cd "$ASAN_DIR" && env -u DISPLAY -u WAYLAND_DISPLAY \
       ctest --output-on-failure --no-tests="$no_tests" --timeout 600 -L 'unit|offscreen' \
             --parallel "$(nproc)" --output-junit "$RESULTS/asan.xml" "${RESULT_ARGS[@]}" \
             "$@") ||
      failed+=("sanitized tree $ASAN_DIR: tests")
    summary+=(--run "sanitized tree $ASAN_DIR" "$RESULTS/asan.xml")
  else
    failed+=("sanitized tree $ASAN_DIR: build")
  fi
else
  summary+=(--tree "sanitized tree $ASAN_DIR" "TAVREL_ASAN_TREE=0 leaves it out")
fi

# The Windows build, its tests run under Wine (label "windows"): only where the Windows
# dependencies are built already (~/.cache/tavrel-windows, see scripts/windows.sh) or
# TAVREL_WINDOWS=1 asks for them to be built (about an hour and a half); TAVREL_WINDOWS=0 skips it.
WIN_DIR="${TAVREL_WINDOWS_BUILD:-build-windows}"
if [ "${TAVREL_WINDOWS:-auto}" = "1" ] ||
   { [ "${TAVREL_WINDOWS:-auto}" = "auto" ] && [ -n "$(./scripts/windows.sh prefix)" ]; }; then
  no_tests=error
  [ $# -gt 0 ] && no_tests=ignore
  if TAVREL_WINDOWS_BUILD="$WIN_DIR" ./scripts/windows.sh; then
    # A failed test gets one more run: Wine now and then fails to start a process or to bring
    # a window forward (2 of 44 in one of three runs here, both passing when run again). A
    # test that fails twice fails the tree.
    (cd "$WIN_DIR" && ctest -L windows --output-on-failure --no-tests="$no_tests" --timeout 900 \
                            --repeat until-pass:2 \
                            --output-junit "$RESULTS/windows.xml" "${RESULT_ARGS[@]}" "$@") ||
      failed+=("Windows tree $WIN_DIR: tests under Wine")
    summary+=(--run "Windows tree $WIN_DIR" "$RESULTS/windows.xml")
  else
    failed+=("Windows tree $WIN_DIR: build")
  fi
elif [ "${TAVREL_WINDOWS:-auto}" = "0" ]; then
  summary+=(--tree "Windows tree $WIN_DIR (its tests under Wine)" "TAVREL_WINDOWS=0 leaves it out")
else
  summary+=(--tree "Windows tree $WIN_DIR (its tests under Wine)"
            "the Windows dependencies are not built (TAVREL_WINDOWS=1 builds them once, about an hour and a half; see scripts/windows.sh)")
fi

# What was skipped, and why; then the verdict, with the skips beside it.
echo
skipped=""
if report=$(python3 scripts/test_summary.py "${summary[@]}"); then
  printf '%s\n' "$report" | sed '$d'
  read -r _ functions entries trees <<<"$(printf '%s\n' "$report" | tail -1)"
  parts=()
  [ "$functions" -gt 0 ] && parts+=("$functions test function(s)")
  [ "$entries" -gt 0 ] && parts+=("$entries CTest entr$([ "$entries" -eq 1 ] && echo y || echo ies)")
  [ "$trees" -gt 0 ] && parts+=("$trees tree(s)")
  if [ ${#parts[@]} -gt 0 ]; then
    skipped=$(printf '%s, ' "${parts[@]}")
    skipped="${skipped%, } (listed above)"
  fi
else
  failed+=("summary of the skips: scripts/test_summary.py failed")
fi

if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}" >&2
  [ -z "$skipped" ] || echo "Skipped: $skipped." >&2
  exit 1
fi
echo "All tests passed${skipped:+; skipped: $skipped}."
