-- Neovim's own LSP client against rzl-lsp: opens a module, then checks the
-- diagnostics it receives, a hover, a completion list and a go-to-definition
-- answer. Ends Neovim with status 0 when all hold, 1 otherwise.
-- RZL_LSP: the server; RZL_MODULE: the module (tests/lsp/nvim/demo.RZL).
local server = os.getenv('RZL_LSP')
local module = os.getenv('RZL_MODULE')
local checks = dofile(vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':h') .. '/checks.lua')
local check = checks.check

local function finish() checks.finish('nvim', 'all checks passed') end

local ok, err = pcall(function()
  vim.cmd('edit ' .. vim.fn.fnameescape(module))
  local buf = vim.api.nvim_get_current_buf()
  local id = vim.lsp.start_client({
    name = 'rzl-lsp',
    cmd = { server },
    root_dir = vim.fn.fnamemodify(module, ':h'),
  })
  check(id ~= nil, 'the client starts')
  vim.lsp.buf_attach_client(buf, id)

  -- Diagnostics: one error, "Undeclared identifier q" at line 7, column 8.
  local got = vim.wait(20000, function() return #vim.diagnostic.get(buf) > 0 end, 50)
  check(got, 'diagnostics arrive')
  local d = vim.diagnostic.get(buf)
  check(#d == 1, 'one diagnostic, got ' .. #d)
  if #d >= 1 then
    check(d[1].message == 'Undeclared identifier q', 'message: ' .. tostring(d[1].message))
    check(d[1].lnum == 6 and d[1].col == 7 and d[1].end_col == 8,
      string.format('range %d:%d-%d', d[1].lnum, d[1].col, d[1].end_col))
    check(d[1].severity == vim.diagnostic.severity.ERROR, 'severity error')
    check(d[1].code == 'AN9022', 'code: ' .. tostring(d[1].code))
    check(d[1].source == 'rzlc', 'source: ' .. tostring(d[1].source))
  end

  local function request(method, line, character)
    local params = {
      textDocument = vim.lsp.util.make_text_document_params(buf),
      position = { line = line, character = character },
    }
    local answers = vim.lsp.buf_request_sync(buf, method, params, 10000)
    if not answers or not answers[id] then return nil end
    return answers[id].result
  end

  -- Hover on ARC_1POS: its signature; on r: its declaration.
  local h = request('textDocument/hover', 5, 4)
  local text = h and h.contents and h.contents.value or ''
  check(text:find('ARC_1POS(#n', 1, true) ~= nil, 'hover on ARC_1POS: ' .. text)
  h = request('textDocument/hover', 5, 18)
  text = h and h.contents and h.contents.value or ''
  check(text:find('FLOAT r := 10.0 > "Radius"', 1, true) ~= nil, 'hover on r: ' .. text)

  -- Completion after "p := ": routines, names and keywords of the body.
  local c = request('textDocument/completion', 6, 7)
  local labels = {}
  for _, item in ipairs((c and (c.items or c)) or {}) do labels[item.label] = item end
  check(labels['VEC'] ~= nil and labels['VEC'].detail ~= nil, 'completion offers VEC with its signature')
  check(labels['half'] ~= nil, 'completion offers the constant half')
  check(labels['IF'] == nil and labels['THEN'] == nil, 'no keyword where an expression goes')
  check(labels['BEGINMODULE'] == nil, 'completion leaves out BEGINMODULE in the body')
  -- At the start of a statement: the statement keywords, not THEN or DO.
  c = request('textDocument/completion', 5, 2)
  labels = {}
  for _, item in ipairs((c and (c.items or c)) or {}) do labels[item.label] = item end
  check(labels['IF'] ~= nil and labels['ENDMODULE'] ~= nil, 'completion offers IF and ENDMODULE')
  check(labels['THEN'] == nil and labels['DO'] == nil and labels['ARRAY'] == nil,
    'completion leaves out THEN, DO and ARRAY at a statement start')

  -- Definition of half (line 6) is its declaration on line 2.
  local def = request('textDocument/definition', 5, 22)
  local loc = def and (def.range and def or def[1])
  check(loc ~= nil and loc.range.start.line == 1 and loc.range.start.character == 15,
    'definition of half: ' .. vim.inspect(def))
  check(loc ~= nil and loc.uri == vim.uri_from_bufnr(buf), 'definition in the same file')

  -- Document highlight, as vim.lsp.buf.document_highlight() draws it: r
  -- where it is declared and where ARC_1POS uses it.
  vim.api.nvim_win_set_cursor(0, { 6, 18 })
  vim.lsp.buf.document_highlight()
  local ns = vim.api.nvim_create_namespace('vim_lsp_references')
  local marks = {}
  vim.wait(10000, function()
    marks = vim.api.nvim_buf_get_extmarks(buf, ns, 0, -1, {})
    return #marks > 0
  end, 50)
  local rows = {}
  for _, m in ipairs(marks) do table.insert(rows, m[2] .. ':' .. m[3]) end
  table.sort(rows)
  check(table.concat(rows, ' ') == '0:27 5:18', 'document highlight of r: ' .. table.concat(rows, ' '))

  -- The outline through Neovim's own handler, into the quickfix list: the
  -- module, then the names it declares.
  vim.fn.setqflist({}, 'r')
  vim.lsp.buf.document_symbol()
  vim.wait(10000, function() return #vim.fn.getqflist() > 0 end, 50)
  local symbols = {}
  for _, e in ipairs(vim.fn.getqflist()) do table.insert(symbols, e.lnum .. ':' .. e.col .. ' ' .. e.text) end
  vim.cmd('cclose')  -- the handler opened it; the cursor goes back to the module
  check(table.concat(symbols, ' | ') == '1:17 [Module] demo | 1:28 [TypeParameter] r | 2:16 [Constant] half | 3:8 [Variable] p',
    'outline: ' .. table.concat(symbols, ' | '))

  -- Rename r to radius: the declaration and the use change in the buffer.
  vim.api.nvim_win_set_cursor(0, { 6, 18 })
  vim.lsp.buf.rename('radius')
  local renamed = vim.wait(10000, function()
    return vim.api.nvim_buf_get_lines(buf, 5, 6, false)[1]:find('radius * half', 1, true) ~= nil
  end, 50)
  check(renamed, 'rename changes the use: ' .. vim.api.nvim_buf_get_lines(buf, 5, 6, false)[1])
  check(vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1]:find('FLOAT radius := 10', 1, true) ~= nil,
    'rename changes the declaration: ' .. vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1])

  vim.lsp.stop_client(id)
end)
if not ok then check(false, 'error: ' .. tostring(err)) end
finish()
