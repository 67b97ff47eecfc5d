-- Neovim's own LSP client formats through rzl-lsp: the whole document with
-- vim.lsp.buf.formatting_sync, then a selection through rangeFormatting,
-- whose edits the client applies. Ends Neovim with status 0 when the
-- buffer holds what rzlfmt makes of it, 1 otherwise.
-- RZL_LSP: the server; RZL_MODULE: a module laid out badly; RZL_EXPECTED:
-- the same module as rzlfmt lays it out.
local server = os.getenv('RZL_LSP')
local module = os.getenv('RZL_MODULE')
local expected = os.getenv('RZL_EXPECTED')
local checks = dofile(vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':h') .. '/checks.lua')
local check = checks.check

local function lines_of(path)
  local out = {}
  for line in io.lines(path) do table.insert(out, line) end
  return out
end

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
  local ready = vim.wait(20000, function()
    local c = vim.lsp.get_client_by_id(id)
    return c ~= nil and c.initialized and c.server_capabilities ~= nil
  end, 50)
  check(ready, 'the server is initialized')
  local caps = vim.lsp.get_client_by_id(id).server_capabilities
  check(caps.documentFormattingProvider == true, 'documentFormattingProvider')
  check(caps.documentRangeFormattingProvider == true, 'documentRangeFormattingProvider')
  local before = vim.api.nvim_buf_get_lines(buf, 0, -1, false)

  -- A selection inside line 5 (from 1): the whole statement on it is laid
  -- out, and nothing else.
  local params = {
    textDocument = vim.lsp.util.make_text_document_params(buf),
    range = { start = { line = 4, character = 3 }, ['end'] = { line = 4, character = 5 } },
    options = { tabSize = 2, insertSpaces = true },
  }
  local answers = vim.lsp.buf_request_sync(buf, 'textDocument/rangeFormatting', params, 10000)
  local edits = answers and answers[id] and answers[id].result
  check(edits ~= nil and #edits == 1, 'one edit for the selection: ' .. vim.inspect(edits))
  if edits then vim.lsp.util.apply_text_edits(edits, buf, 'utf-16') end
  local after_range = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
  check(after_range[5] == '    p := vec(r, 0, 0); ! the centre', 'line 5 laid out: ' .. tostring(after_range[5]))
  check(after_range[4] == before[4] and after_range[6] == before[6], 'the lines around it untouched')

  -- The whole document.
  vim.lsp.buf.formatting_sync(nil, 10000)
  local got = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
  local want = lines_of(expected)
  check(vim.deep_equal(got, want), 'the buffer as rzlfmt lays it out:\n' .. table.concat(got, '\n'))

  -- Formatting it again changes nothing.
  answers = vim.lsp.buf_request_sync(buf, 'textDocument/formatting',
    { textDocument = vim.lsp.util.make_text_document_params(buf), options = { tabSize = 2, insertSpaces = true } },
    10000)
  local again = answers and answers[id] and answers[id].result
  check(again ~= nil and #again == 0, 'no edit for a laid-out document: ' .. vim.inspect(again))
  vim.lsp.stop_client(id)
end)
if not ok then check(false, 'error: ' .. tostring(err)) end
checks.finish('nvim', 'all formatting checks passed')
