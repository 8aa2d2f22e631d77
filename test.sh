#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
# Usage: ./test.sh [--sanitize|--tsan]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps"
build=$("$here/scripts/build" "$@" | tail -n 1)
cd "$build"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
ctest --output-on-failure -j 2 --timeout 600
