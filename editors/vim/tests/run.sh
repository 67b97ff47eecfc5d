#!/usr/bin/env bash
# Runs the Neovim tests of the Vim package headless, with nothing but the
# package on the runtime path.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
vim_dir="$(dirname "$here")"
nvim_test() {
  nvim --headless -u NONE -i NONE -n \
    --cmd "set runtimepath^=$vim_dir" --cmd 'filetype plugin on' --cmd 'syntax on' \
    -c "luafile $here/$1" 2>&1 </dev/null
}
nvim_test highlight.lua
nvim_test lsp.lua
