#!/bin/sh
# The real-client test: headless Neovim with its built-in LSP client
# drives rzl-lsp over tests/lsp/nvim/demo.RZL (see init.lua), then through
# the Vim package's helper (helper.lua).
#   tests/lsp/nvim/run.sh PATH-TO-rzl-lsp
set -u
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v nvim >/dev/null 2>&1; then
  echo "nvim not installed"; exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/demo.RZL" "$work/"
export HOME=$work XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work XDG_STATE_HOME=$work
export RZL_LSP=$1 RZL_MODULE=$work/demo.RZL
timeout 120 nvim --headless -n -i NONE --noplugin -u "$here/init.lua" 2>&1 || exit 1
# The Vim package's helper, with the package on the runtime path.
cp "$here/demo.RZL" "$work/"
vim_dir=$(cd "$here/../../../editors/vim" && pwd)
timeout 120 nvim --headless -n -i NONE -u NONE --cmd "set runtimepath^=$vim_dir" --cmd 'filetype plugin on' \
  -c "luafile $here/helper.lua" 2>&1
