#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps"
build=$("$here/scripts/build" | tail -n 1)
exec "$build/src/sitequill" "$@"
