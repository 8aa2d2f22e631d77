#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
# Usage: ./test.sh [--sanitize|--tsan]   (--tsan runs the engine, command-line and desktop-wiring tests)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps"
build=$("$here/scripts/build" "$@" | tail -n 1)
cd "$build"
# print_suppressions=0: no report at exit, which would trail the output a test reads.
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export TSAN_OPTIONS="suppressions=$here/tests/tsan.supp halt_on_error=1${TSAN_OPTIONS:+ $TSAN_OPTIONS}"
select=()
# ThreadSanitizer: the threaded parts only (engine, command line, desktop wiring).
if [ "${1:-}" = "--tsan" ]; then select=(-L '^(engine|cli|ui)$'); fi
ctest --output-on-failure -j 2 --timeout 600 "${select[@]}"
