-- Starts rzl-lsp, the RZL language server, for RZL buffers with Neovim's
-- built-in LSP client.
--
--   require('rzl.lsp').setup()                               -- rzl-lsp on PATH
--   require('rzl.lsp').setup({ cmd = { '/opt/zantor/bin/rzl-lsp' } })
--
-- Buffers below one root (the folder holding a .git, else the file's own
-- folder) share one server, on Neovim 0.7 as on later ones. Each buffer the
-- server attaches to gets completion through omnifunc (<C-x><C-o>) and
-- buffer-local mappings, unless `mappings = false`:
--
--   K            hover                  gd  go to definition
--   gr           references             <LocalLeader>f  format the buffer
--   <LocalLeader>a  code actions        <LocalLeader>r  rename
--
-- `settings` go to the server as initializationOptions (see docs/lsp.md),
-- `on_attach(client, bufnr)` runs after the helper's own.
local M = {}

local defaults = {
  cmd = { 'rzl-lsp' },
  root_markers = { '.git' },
  mappings = true,
  settings = nil,
  on_attach = nil,
}

-- Formatting: vim.lsp.buf.format from 0.8 on, formatting() on 0.7.
local function format()
  if vim.lsp.buf.format then
    vim.lsp.buf.format({ async = false })
  else
    vim.lsp.buf.formatting_sync(nil, 2000)
  end
end

local function map(bufnr, lhs, rhs, desc)
  vim.keymap.set('n', lhs, rhs, { buffer = bufnr, silent = true, desc = desc })
end

-- What every attached buffer gets.
local function attach(opts, client, bufnr)
  vim.api.nvim_buf_set_option(bufnr, 'omnifunc', 'v:lua.vim.lsp.omnifunc')
  if opts.mappings then
    map(bufnr, 'K', vim.lsp.buf.hover, 'RZL: hover')
    map(bufnr, 'gd', vim.lsp.buf.definition, 'RZL: go to definition')
    map(bufnr, 'gr', vim.lsp.buf.references, 'RZL: references')
    map(bufnr, '<LocalLeader>f', format, 'RZL: format')
    map(bufnr, '<LocalLeader>a', vim.lsp.buf.code_action, 'RZL: code actions')
    map(bufnr, '<LocalLeader>r', vim.lsp.buf.rename, 'RZL: rename')
  end
  if opts.on_attach then opts.on_attach(client, bufnr) end
end

-- The nearest folder upwards from the buffer's file that holds one of the
-- markers, else the file's folder.
local function root_dir(bufnr, markers)
  local dir = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(bufnr), ':p:h')
  for _, marker in ipairs(markers) do
    local found = vim.fn.finddir(marker, dir .. ';')
    if found == '' then found = vim.fn.findfile(marker, dir .. ';') end
    if found ~= '' then return vim.fn.fnamemodify(found, ':p:h:h') end
  end
  return dir
end

-- Neovim 0.7 has no vim.lsp.start: one client per root, started once.
local clients_by_root = {}

local function start_07(config, bufnr)
  local id = clients_by_root[config.root_dir]
  if not id or not vim.lsp.get_client_by_id(id) then
    id = vim.lsp.start_client(config)
    if not id then return nil end
    clients_by_root[config.root_dir] = id
  end
  vim.lsp.buf_attach_client(bufnr, id)
  return id
end

-- Starts (or reuses) the server for buffer `bufnr`; gives the client id.
function M.start(bufnr, opts)
  opts = vim.tbl_deep_extend('force', defaults, opts or {})
  local root = root_dir(bufnr, opts.root_markers)
  local config = {
    name = 'rzl-lsp',
    cmd = opts.cmd,
    root_dir = root,
    workspace_folders = { { uri = vim.uri_from_fname(root), name = root } },
    init_options = opts.settings,
    on_attach = function(client, b) attach(opts, client, b) end,
  }
  if vim.lsp.start then
    return vim.lsp.start(config, { bufnr = bufnr })
  end
  return start_07(config, bufnr)
end

-- Starts the server for every buffer of file type rzl from now on.
function M.setup(opts)
  local group = vim.api.nvim_create_augroup('rzl_lsp', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'rzl',
    callback = function(args) M.start(args.buf, opts) end,
  })
end

return M
