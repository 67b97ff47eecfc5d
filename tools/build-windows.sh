#!/usr/bin/env bash
# Cross-compiles the Windows executables (rzlc.exe, rzlobj.exe, rzl-lsp.exe,
# rzlfmt.exe) with MinGW-w64 into DIR/bin, default build-windows, statically
# linked, with the message file laid out beside them as in an installation
# (DIR/share/zantor/erm/AN.ERM).
#   tools/build-windows.sh [DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-build-windows}"
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  echo "build-windows: x86_64-w64-mingw32-g++-posix is missing (Debian package g++-mingw-w64-x86-64-posix;" \
       "tools/install-deps.sh --windows installs it)" >&2
  exit 1
fi
cmake -S "$root" -B "$dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/tools/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DRZL_TESTS=OFF
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)"
