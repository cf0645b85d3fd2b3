#!/usr/bin/env bash
# Builds the program if needed and starts it. Installs only what building and running it needs,
# not the test toolchain.
set -euo pipefail
cd "$(dirname "$0")/.."
TAVREL_DEPS=run TAVREL_BUILD_TARGET=tavrel ./scripts/build.sh
exec "${TAVREL_BUILD_DIR:-build}/tavrel" "$@"
