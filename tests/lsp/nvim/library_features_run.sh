#!/bin/sh
# The real-client test across a library: headless Neovim in a copy of
# tests/lsp/placing asks rzl-lsp for workspace symbols, incoming and
# outgoing calls and renames a module (see library_features.lua); then every module
# of the renamed library must compile without a message under
# rzlc --library, the renamed module found under its new file name.
#   tests/lsp/nvim/library_features_run.sh PATH-TO-rzl-lsp PATH-TO-rzlc
set -u
here=$(cd "$(dirname "$0")" && pwd)
command -v nvim >/dev/null 2>&1 || { echo "nvim not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/../placing" "$work/lib"
HOME=$work XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work XDG_STATE_HOME=$work \
RZL_LSP=$1 RZL_LIBRARY=$work/lib \
  timeout 120 nvim --headless -n -i NONE --noplugin -u "$here/library_features.lua" 2>&1 || exit 1
status=0
mkdir "$work/out"
for f in $(find "$work/lib" -name '*.RZL' | sort); do
  report=$("$2" --library="$work/lib" --diagnostics=gcc --output-dir="$work/out" "$f" 2>&1) || status=1
  if [ -n "$report" ]; then
    echo "rzlc on $f after the rename: $report"; status=1
  fi
done
[ -f "$work/out/stud.RZO" ] || { echo "the renamed module stud was not compiled"; status=1; }
exit $status
