#!/bin/sh
# Packages the VS Code extension of editors/vscode into OUT (a .vsix), with
# the npm packages its lockfile pins.
#   tools/build-vsix.sh OUT
set -eu
out=$1
here=$(cd "$(dirname "$0")/../editors/vscode" && pwd)
cd "$here"
# The packages the lockfile pins, unless they are installed already.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund >/dev/null
fi
npx --no-install vsce package --allow-missing-repository --skip-license --out "$out" >/dev/null
