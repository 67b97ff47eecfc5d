#!/bin/sh
# The real-client test of the library: headless Neovim opens a module of
# a copy of tests/lsp/workspace_library (with an object module beside its
# source and one alone, made by rzlc) with the library's folder as the
# client's root, and checks what the server gives on PART statements (see
# library.lua).
#   tests/lsp/nvim/library_run.sh PATH-TO-rzl-lsp PATH-TO-rzlc
set -u
here=$(cd "$(dirname "$0")" && pwd)
command -v nvim >/dev/null 2>&1 || { echo "nvim not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$here/../workspace_library" "$work/lib"
(cd "$work/lib/Parts" && "$2" Spacer.RZL >/dev/null && "$2" -o NUT.RZO "$here/../workspace_objects/nut.RZL" >/dev/null) ||
  { echo "rzlc failed"; exit 1; }
HOME=$work XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work XDG_STATE_HOME=$work \
RZL_LSP=$1 RZL_LIBRARY=$work/lib \
  timeout 120 nvim --headless -n -i NONE --noplugin -u "$here/library.lua" 2>&1
