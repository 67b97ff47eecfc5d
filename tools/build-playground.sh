#!/usr/bin/env bash
# Writes the playground's static files into DIR: the compiler built to
# WebAssembly with emscripten (in an incremental build folder, by default
# build-wasm/ beside the sources, or $RZL_WASM_BUILD), the page bundled from
# playground/ with its pinned npm packages, and the examples.
#   tools/build-playground.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
build=${RZL_WASM_BUILD:-$src/build-wasm}
# Debian's emscripten finds Debian's acorn there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v emcmake >/dev/null || { echo "$0: emscripten (emcmake) not found" >&2; exit 1; }
if [ ! -f "$build/build.ninja" ]; then
  emcmake cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRZL_TESTS=OFF \
    -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF -DRZL_STATIC=OFF >/dev/null
fi
cmake --build "$build" --target rzl-playground -j"${RZL_JOBS:-6}"
cp "$build/bin/rzl-playground.js" "$build/bin/rzl-playground.wasm" "$out/"
node "$src/playground/build.mjs" "$src" "$out"
