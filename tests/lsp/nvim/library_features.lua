-- Neovim's own LSP client against rzl-lsp in a library (RZL_LIBRARY, a
-- copy of tests/lsp/placing): workspace symbols and the call hierarchy in
-- the quickfix list, then a rename of the module bolt from a PART
-- statement that places it, which edits its callers and renames its file.
-- Ends Neovim with status 0 when all hold, 1 otherwise.
local server = os.getenv('RZL_LSP')
local lib = os.getenv('RZL_LIBRARY')
local checks = dofile(vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':h') .. '/checks.lua')
local check = checks.check

local function finish() checks.finish('nvim', 'all checks passed') end

-- The quickfix list as "file:line:col text", files relative to the library.
local function quickfix()
  local out = {}
  for _, e in ipairs(vim.fn.getqflist()) do
    local name = vim.fn.bufname(e.bufnr):sub(#lib + 2)
    table.insert(out, string.format('%s:%d:%d %s', name, e.lnum, e.col, e.text))
  end
  return table.concat(out, ' | ')
end

-- Runs `action`, then waits for the quickfix list it fills.
local function listed(action)
  vim.fn.setqflist({}, 'r')
  action()
  vim.wait(10000, function() return #vim.fn.getqflist() > 0 end, 50)
  vim.cmd('cclose')  -- the handler opened it; the cursor goes back to the module
  return quickfix()
end

local ok, err = pcall(function()
  vim.cmd('edit ' .. vim.fn.fnameescape(lib .. '/parts/PLATE.RZL'))
  local buf = vim.api.nvim_get_current_buf()
  local id = vim.lsp.start_client({ name = 'rzl-lsp', cmd = { server }, root_dir = lib })
  check(id ~= nil, 'the client starts')
  vim.lsp.buf_attach_client(buf, id)
  local ready = vim.wait(20000, function()
    local c = vim.lsp.get_client_by_id(id)
    return c ~= nil and c.initialized
  end, 50)
  check(ready, 'the client is initialized')

  -- Workspace symbols: the modules whose names hold p and n, in order.
  local got = listed(function() vim.lsp.buf.workspace_symbol('pn') end)
  check(got == 'cycle/Pong.RZL:1:17 [Module] pong | cycle/ping.RZL:1:17 [Module] ping',
    'workspace symbols pn: ' .. got)
  got = listed(function() vim.lsp.buf.workspace_symbol('dia') end)
  check(got == 'Bolt.RZL:2:45 [TypeParameter] dia', 'workspace symbols dia: ' .. got)

  -- Who places bolt (the cursor on BOLT in PLATE.RZL): plate twice, nut.
  vim.api.nvim_win_set_cursor(0, { 5, 12 })
  got = listed(vim.lsp.buf.incoming_calls)
  check(got == 'parts/PLATE.RZL:4:12 plate | parts/PLATE.RZL:5:12 plate | parts/Deep/nut.RZL:3:12 nut',
    'incoming calls of bolt: ' .. got)
  -- Whom plate places (the cursor on its own name). The calls are in
  -- plate, as the protocol has it; Neovim 0.7 lists each under the file of
  -- the module called.
  vim.api.nvim_win_set_cursor(0, { 2, 17 })
  got = listed(vim.lsp.buf.outgoing_calls)
  check(got == 'Bolt.RZL:4:12 bolt | Bolt.RZL:5:12 bolt | parts/Deep/nut.RZL:6:12 nut',
    'outgoing calls of plate: ' .. got)

  -- ping and pong place each other: each is the other's caller.
  vim.cmd('edit ' .. vim.fn.fnameescape(lib .. '/cycle/ping.RZL'))
  vim.lsp.buf_attach_client(0, id)
  vim.api.nvim_win_set_cursor(0, { 1, 17 })
  got = listed(vim.lsp.buf.incoming_calls)
  check(got == 'cycle/Pong.RZL:4:14 pong', 'incoming calls of ping: ' .. got)
  got = listed(vim.lsp.buf.outgoing_calls)
  check(got == 'cycle/Pong.RZL:4:14 pong', 'outgoing calls of ping: ' .. got)

  -- Rename bolt to stud from the PART statement in PLATE.RZL: the header
  -- of bolt, both calls here and the one in nut change, and Bolt.RZL
  -- becomes Stud.RZL.
  vim.cmd('buffer ' .. buf)
  vim.api.nvim_win_set_cursor(0, { 5, 12 })
  vim.lsp.buf.rename('stud')
  local renamed = vim.wait(10000, function() return vim.loop.fs_stat(lib .. '/Stud.RZL') ~= nil end, 50)
  check(renamed, 'Bolt.RZL is renamed to Stud.RZL')
  check(vim.loop.fs_stat(lib .. '/Bolt.RZL') == nil, 'Bolt.RZL is gone')
  local lines = table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, false), '\n')
  check(lines:find('PART(#1, stud(25, 8));', 1, true) ~= nil and lines:find('PART(#2, stud(t));', 1, true) ~= nil,
    'the calls in PLATE.RZL: ' .. lines)
  local nut = vim.fn.bufnr(lib .. '/parts/Deep/nut.RZL')
  check(nut > 0, 'nut.RZL is loaded for its edit')
  if nut > 0 then
    local text = table.concat(vim.api.nvim_buf_get_lines(nut, 0, -1, false), '\n')
    check(text:find('PART(#1, stud(size));', 1, true) ~= nil, 'the call in nut.RZL: ' .. text)
  end
  local stud = io.open(lib .. '/Stud.RZL'):read('*a')
  check(stud:find('GEOMETRY MODULE stud(', 1, true) ~= nil, 'the header in Stud.RZL: ' .. stud)
  vim.cmd('silent wall')
  vim.lsp.stop_client(id)
end)
if not ok then check(false, 'error: ' .. tostring(err)) end
finish()
