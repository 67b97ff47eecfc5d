-- The Vim package's helper (editors/vim/lua/rzl/lsp.lua) with the real
-- rzl-lsp in Neovim: omnifunc and K on every attached buffer, one server
-- for the folder however often the file type is set, and the virtual text
-- of an erroneous line showing the error itself.
-- RZL_LSP: the server; RZL_MODULE: tests/lsp/nvim/demo.RZL (copied); the
-- package is on the runtime path (run.sh).
local server = os.getenv('RZL_LSP')
local module = os.getenv('RZL_MODULE')
local checks = dofile(vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':h') .. '/checks.lua')
local check = checks.check

local function finish() checks.finish('nvim helper', 'all checks passed', true) end

local ok, err = pcall(function()
  vim.cmd('autocmd BufRead,BufNewFile *.RZL,*.rzl setfiletype rzl')
  require('rzl.lsp').setup({ cmd = { server } })
  local dir = vim.fn.fnamemodify(module, ':h')
  local other = dir .. '/other.RZL'
  vim.fn.writefile({ 'GEOMETRY MODULE other();', 'BEGINMODULE', '  x := 1.5;', 'ENDMODULE' }, other)

  vim.cmd('edit ' .. vim.fn.fnameescape(module))
  local buf = vim.api.nvim_get_current_buf()
  local attached = vim.wait(20000, function() return #vim.lsp.buf_get_clients(buf) > 0 end, 50)
  check(attached, 'the server attaches to the buffer')
  check(vim.bo[buf].omnifunc == 'v:lua.vim.lsp.omnifunc', 'omnifunc: ' .. vim.bo[buf].omnifunc)
  local k = vim.fn.maparg('K', 'n', false, true)
  check(k.buffer == 1, 'K is mapped for the buffer')
  check(vim.fn.maparg('<LocalLeader>f', 'n') ~= '', 'formatting is mapped')
  check(vim.fn.maparg('<LocalLeader>a', 'n') ~= '', 'code actions are mapped')

  -- The error's own message on its line, not where parsing resumed.
  local got = vim.wait(20000, function() return #vim.diagnostic.get(buf) > 0 end, 50)
  check(got, 'diagnostics arrive')
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    check(d.message ~= 'Parsing resumed here', 'a diagnostic of its own for where parsing resumed')
  end

  -- K on ARC_1POS opens the hover in a floating window.
  vim.api.nvim_win_set_cursor(0, { 6, 4 })
  vim.cmd('normal K')
  local float_text = nil
  vim.wait(10000, function()
    for _, win in ipairs(vim.api.nvim_list_wins()) do
      if vim.api.nvim_win_get_config(win).relative ~= '' then
        local b = vim.api.nvim_win_get_buf(win)
        float_text = table.concat(vim.api.nvim_buf_get_lines(b, 0, -1, false), '\n')
        return true
      end
    end
    return false
  end, 50)
  check(float_text ~= nil and float_text:find('ARC_1POS', 1, true) ~= nil,
    'K shows the hover of ARC_1POS: ' .. tostring(float_text))

  -- Completion through the buffer's omnifunc: it asks the server and hands
  -- the matches to complete(), as insert mode's <C-x><C-o> would; here
  -- complete() is caught and the mode pretended.
  vim.api.nvim_buf_set_lines(buf, 6, 7, false, { '  p := VE' })
  vim.api.nvim_win_set_cursor(0, { 7, 9 })
  local caught = nil
  local real_mode, real_complete = vim.fn.mode, vim.fn.complete
  vim.fn.mode = function() return 'i' end
  vim.fn.complete = function(col, matches) caught = { col = col, matches = matches } end
  local omnifunc = vim.bo[buf].omnifunc:gsub('^v:lua%.', '')
  local start = assert(loadstring('return ' .. omnifunc))()(1, '')
  vim.wait(10000, function() return caught ~= nil end, 50)
  vim.fn.mode, vim.fn.complete = real_mode, real_complete
  check(start == -2, 'omnifunc completes asynchronously, gave ' .. tostring(start))
  local words = {}
  for _, m in ipairs(caught and caught.matches or {}) do words[m.word] = true end
  check(caught ~= nil and caught.col == 8, 'completion starts at the word VE')
  check(words['VEC'] and not words['IF'], 'omnifunc offers VEC, no keyword: ' .. vim.inspect(words))

  -- Reopened, set to its file type again, and a second file of the folder:
  -- still one server.
  vim.cmd('edit!')
  vim.cmd('set filetype=rzl')
  vim.cmd('edit ' .. vim.fn.fnameescape(other))
  vim.wait(5000, function() return #vim.lsp.buf_get_clients(0) > 0 end, 50)
  local names = {}
  for _, c in pairs(vim.lsp.get_active_clients()) do table.insert(names, c.name) end
  check(#names == 1, 'one server for the folder, got ' .. #names)
  check(#vim.lsp.buf_get_clients(0) == 1, 'the second file is attached too')

  -- The code action for x, which is declared nowhere, applied as
  -- vim.lsp.buf.code_action() applies it.
  local obuf = vim.api.nvim_get_current_buf()
  vim.wait(10000, function() return #vim.diagnostic.get(obuf) > 0 end, 50)
  local params = vim.lsp.util.make_range_params()
  params.range = { start = { line = 2, character = 2 }, ['end'] = { line = 2, character = 2 } }
  params.context = { diagnostics = vim.lsp.diagnostic.get_line_diagnostics(obuf, 2) }
  local answers = vim.lsp.buf_request_sync(obuf, 'textDocument/codeAction', params, 10000) or {}
  local action = nil
  for _, answer in pairs(answers) do
    for _, a in ipairs(answer.result or {}) do
      if a.title == 'Declare FLOAT x' then action = a end
    end
  end
  check(action ~= nil and action.kind == 'quickfix', 'a quick fix declares x: ' .. vim.inspect(answers))
  if action then
    vim.lsp.util.apply_workspace_edit(action.edit, 'utf-16')
    check(vim.api.nvim_buf_get_lines(obuf, 1, 2, false)[1] == 'FLOAT x;',
      'the declaration is inserted: ' .. vim.inspect(vim.api.nvim_buf_get_lines(obuf, 0, -1, false)))
  end
end)
if not ok then check(false, 'error: ' .. tostring(err)) end
finish()
