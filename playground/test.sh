#!/usr/bin/env bash
# The playground's browser test: builds the page (tools/build-playground.sh,
# its WebAssembly build incremental in BUILD/wasm) into BUILD/playground,
# installs the pinned npm packages and runs tests/browser.test.mjs with
# Debian's chromium against native rzlc.
#   playground/test.sh RZLC BUILD
# Exit status 77 (skipped) when emscripten, chromium or node is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rzlc=$1
build=$2
for tool in emcc chromium node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "playground/test.sh: $tool is missing (tools/install-deps.sh installs it)" >&2
    exit 77
  fi
done
(cd "$here" && npm ci --no-audit --no-fund --silent)
RZL_WASM_BUILD="$build/wasm" "$here/../tools/build-playground.sh" "$build/playground" >/dev/null
node "$here/tests/browser.test.mjs" "$build/playground" "$rzlc" "$here/.."
