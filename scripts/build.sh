#!/usr/bin/env bash
# Installs missing packages, configures and builds Tavrel into build/ (incremental).
# The tree is configured on every call (a few seconds): tools installed since the last call
# (./scripts/run.sh installs fewer packages than ./scripts/test.sh) are found then, and the
# tests that need them are registered.
# TAVREL_CMAKE_ARGS (and TAVREL_BUILD_TYPE) are handed to cmake, also for a tree configured
# before; cmake keeps every other setting of such a tree. TAVREL_DEPS picks the package set of
# scripts/deps.sh (default: test); TAVREL_BUILD_TARGET builds just that target.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh "${TAVREL_DEPS:-test}"
BUILD_DIR="${TAVREL_BUILD_DIR:-build}"
# Word-split on purpose: several arguments in one variable.
# shellcheck disable=SC2206
CMAKE_ARGS=(${TAVREL_CMAKE_ARGS:-})
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${TAVREL_BUILD_TYPE:-RelWithDebInfo}" \
        "${CMAKE_ARGS[@]}"
else
  cmake -S . -B "$BUILD_DIR" ${TAVREL_BUILD_TYPE:+"-DCMAKE_BUILD_TYPE=$TAVREL_BUILD_TYPE"} \
        "${CMAKE_ARGS[@]}"
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" ${TAVREL_BUILD_TARGET:+--target "$TAVREL_BUILD_TARGET"}
