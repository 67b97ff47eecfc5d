#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when they
# are missing: the compilers and build tools, GoogleTest, the JSON library,
# the fuzzer runtime, Neovim (the real-client tests), python3-jsonschema
# (schema checks of the JSON and SARIF reports), groff (man pages),
# dpkg-dev (the Debian package's dependency scan), libdtl-dev (the
# formatter's unified diffs), MinGW-w64 and Wine (the Windows executables
# and their tests), emscripten, chromium, node and npm (the playground's
# WebAssembly build and its browser test). Runs apt-get only when
# something is missing; as root, or through sudo.
set -euo pipefail

missing=()
need_cmd() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need_file() { ls $1 >/dev/null 2>&1 || missing+=("$2"); }

need_cmd cmake cmake
need_cmd ninja ninja-build
need_cmd g++ g++
need_cmd clang++ clang
need_file /usr/include/gtest/gtest.h libgtest-dev
need_file /usr/include/nlohmann/json.hpp nlohmann-json3-dev
need_file "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" libclang-rt-dev
need_file /usr/include/dtl/dtl.hpp libdtl-dev
need_cmd nvim neovim
need_cmd groff groff-base
need_cmd dpkg-shlibdeps dpkg-dev
# The Windows executables: cross-compiled with MinGW-w64, tested under Wine.
need_cmd x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
need_file /usr/lib/wine/wine64 wine64
# The playground: built with emscripten, tested in chromium through Node.
need_cmd emcc emscripten
need_cmd chromium chromium
need_cmd node nodejs
need_cmd npm npm
/usr/bin/python3 -c 'import jsonschema' >/dev/null 2>&1 || missing+=(python3-jsonschema)

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1; then sudo="sudo"; fi
  echo "installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
