#!/bin/sh
# The real-client test of formatting: headless Neovim formats
# tests/lsp/nvim/messy.RZL through rzl-lsp (see format.lua) and must end
# with what rzlfmt makes of it.
#   tests/lsp/nvim/format_run.sh PATH-TO-rzl-lsp PATH-TO-rzlfmt
set -u
here=$(cd "$(dirname "$0")" && pwd)
command -v nvim >/dev/null 2>&1 || { echo "nvim not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/messy.RZL" "$work/"
"$2" "$work/messy.RZL" > "$work/expected.RZL" || { echo "rzlfmt failed"; exit 1; }
HOME=$work XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work XDG_STATE_HOME=$work \
RZL_LSP=$1 RZL_MODULE=$work/messy.RZL RZL_EXPECTED=$work/expected.RZL \
  timeout 120 nvim --headless -n -i NONE --noplugin -u "$here/format.lua" 2>&1
