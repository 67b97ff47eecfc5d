-- Neovim's own LSP client against rzl-lsp over a library of modules: the
-- client's root is the library's folder. Opens asm/Plate.RZL and checks
-- the library's diagnostics, hover, definition, signature help, completion
-- and references on its PART statements; then edits the interface of
-- the module it places in another buffer and waits for Plate's
-- diagnostics to follow, and opens a buffer of a module not saved yet
-- that Plate places. Ends Neovim with status 0 when all hold.
-- RZL_LSP: the server; RZL_LIBRARY: the library's folder.
local server = os.getenv('RZL_LSP')
local lib = os.getenv('RZL_LIBRARY')
local checks = dofile(vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':h') .. '/checks.lua')
local check = checks.check

local function finish() checks.finish('nvim', 'all checks passed') end

local function codes(buf)
  local out = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do table.insert(out, (d.lnum + 1) .. ' ' .. tostring(d.code)) end
  table.sort(out)
  return table.concat(out, ', ')
end

local ok, err = pcall(function()
  vim.cmd('edit ' .. vim.fn.fnameescape(lib .. '/asm/Plate.RZL'))
  local plate = vim.api.nvim_get_current_buf()
  local id = vim.lsp.start_client({ name = 'rzl-lsp', cmd = { server }, root_dir = lib })
  check(id ~= nil, 'the client starts')
  vim.lsp.buf_attach_client(plate, id)

  -- The calls that cannot work, as rzlc --library tells them.
  local want = '11 AN9761, 6 AN9782, 7 AN9792, 8 AN9772'
  local got = vim.wait(20000, function() return codes(plate) == want end, 50)
  check(got, 'diagnostics of Plate: ' .. codes(plate))
  for _, d in ipairs(vim.diagnostic.get(plate)) do
    if d.code == 'AN9792' then
      check(d.message:find('Module bolt (' .. lib .. '/Parts/Bolt.RZL)', 1, true) ~= nil, 'message: ' .. d.message)
    end
  end

  local function request(buf, method, line, character, extra)
    local params = {
      textDocument = vim.lsp.util.make_text_document_params(buf),
      position = { line = line, character = character },
    }
    for k, v in pairs(extra or {}) do params[k] = v end
    local answers = vim.lsp.buf_request_sync(buf, method, params, 10000)
    if not answers or not answers[id] then return nil end
    return answers[id].result
  end

  -- Line 5 is "  PART(#1, bolt(n, 2.5, "brass"));".
  local h = request(plate, 'textDocument/hover', 4, 12)
  local text = h and h.contents and h.contents.value or ''
  check(text:find('GEOMETRY MODULE bolt(VAR INT count', 1, true) ~= nil, 'hover on bolt: ' .. text)
  check(text:find('Parts/Bolt.RZL (source)', 1, true) ~= nil, 'hover tells where: ' .. text)

  local s = request(plate, 'textDocument/signatureHelp', 4, 20)
  local sig = s and s.signatures and s.signatures[1]
  check(sig ~= nil and #sig.parameters == 3 and s.activeParameter == 1,
    'signature help in bolt\'s arguments: ' .. vim.inspect(s))

  local refs = request(plate, 'textDocument/references', 4, 12, { context = { includeDeclaration = true } })
  check(refs ~= nil and #refs == 4, 'references of bolt: ' .. vim.inspect(refs))

  -- Completion of a module name after "PART(#9, " on a new line.
  vim.api.nvim_buf_set_lines(plate, 11, 11, false, { '  PART(#9, ' })
  local c = request(plate, 'textDocument/completion', 11, 11)
  local labels = {}
  for _, item in ipairs((c and (c.items or c)) or {}) do labels[item.label] = true end
  check(labels['Bolt'] and labels['WASHER'] and labels['NUT'] and labels['Spacer'],
    'completion offers the library\'s modules: ' .. vim.inspect(vim.tbl_keys(labels)))
  vim.api.nvim_buf_set_lines(plate, 11, 12, false, {})

  -- Definition of nut (an object alone) is nothing; of bolt, its source,
  -- where vim.lsp.buf.definition() takes the window.
  local none = request(plate, 'textDocument/definition', 8, 11)
  check(none == nil or vim.tbl_isempty(none), 'definition of nut: ' .. vim.inspect(none))
  vim.api.nvim_win_set_cursor(0, { 5, 12 })
  vim.lsp.buf.definition()
  local jumped = vim.wait(10000, function() return vim.api.nvim_buf_get_name(0):find('Bolt.RZL$') ~= nil end, 50)
  check(jumped, 'definition of bolt opens ' .. vim.api.nvim_buf_get_name(0))
  local bolt = vim.api.nvim_get_current_buf()
  check(vim.deep_equal(vim.api.nvim_win_get_cursor(0), { 2, 16 }),
    'on bolt\'s name in its header: ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)))

  -- bolt's count made a value parameter in its buffer: Plate's #3, which
  -- passes a constant, is fine now.
  vim.lsp.buf_attach_client(bolt, id)
  vim.wait(500)
  local head = vim.api.nvim_buf_get_lines(bolt, 1, 2, false)[1]
  vim.api.nvim_buf_set_lines(bolt, 1, 2, false, { (head:gsub('VAR INT count', 'INT count')) })
  local want_after = '11 AN9761, 6 AN9782, 8 AN9772'
  got = vim.wait(20000, function() return codes(plate) == want_after end, 50)
  check(got, 'Plate checked again after bolt\'s interface changed: ' .. codes(plate))

  -- A buffer of a file not written yet, in a folder not made yet: screw,
  -- which Plate places on line 11, is found there before it is saved.
  local new = vim.fn.bufadd(lib .. '/Parts/New/screw.RZL')
  vim.fn.bufload(new)
  vim.api.nvim_buf_set_lines(new, 0, -1, false, { 'GEOMETRY MODULE screw(INT n);', 'BEGINMODULE', 'ENDMODULE' })
  vim.lsp.buf_attach_client(new, id)
  local want_new = '6 AN9782, 8 AN9772'
  got = vim.wait(20000, function() return codes(plate) == want_new end, 50)
  check(got, 'Plate checked again once screw is open: ' .. codes(plate))
  local def = request(plate, 'textDocument/definition', 10, 12)
  local loc = def and (def.uri and def or def[1])
  check(loc ~= nil and loc.uri == vim.uri_from_bufnr(new), 'definition of screw in its buffer: ' .. vim.inspect(def))
  check(vim.loop.fs_stat(lib .. '/Parts/New') == nil, 'nothing was written for it')

  vim.lsp.stop_client(id)
end)
if not ok then check(false, 'error: ' .. tostring(err)) end
finish()
