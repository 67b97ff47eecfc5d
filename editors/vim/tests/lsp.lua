-- Headless Neovim test of lua/rzl/lsp.lua: with the server command set to
-- a stand-in server, opening RZL modules must start one server, send it
-- initialize with the root folder and open both documents as language rzl.
-- Exits with status 1 on any failure.

local here = vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':p:h')
local failures = {}

local function expect(ok, message)
  if not ok then table.insert(failures, message) end
end

local function finish()
  for _, client in pairs(vim.lsp.get_active_clients()) do client.stop(true) end
  if #failures > 0 then
    io.stderr:write(table.concat(failures, '\n') .. '\n')
    vim.cmd('cquit 1')
  end
  io.stdout:write('lsp: client test passed\n')
  vim.cmd('qall!')
end

-- A project folder with a marker and two modules, one in a subfolder.
local root = vim.fn.resolve(vim.fn.tempname())
vim.fn.mkdir(root .. '/.git', 'p')
vim.fn.mkdir(root .. '/sub', 'p')
local log = root .. '/server.log'
local first = root .. '/one.RZL'
local second = root .. '/sub/two.rzl'
vim.fn.writefile({ 'MODULE one();', 'BEGINMODULE', 'ENDMODULE' }, first)
vim.fn.writefile({ 'MODULE two();', 'BEGINMODULE', 'ENDMODULE' }, second)

require('rzl.lsp').setup({ cmd = { 'node', here .. '/fake-lsp.js', log } })
vim.cmd('edit ' .. vim.fn.fnameescape(first))
vim.cmd('edit ' .. vim.fn.fnameescape(second))

-- The messages the server logged, decoded.
local function received()
  if vim.fn.filereadable(log) == 0 then return {} end
  local messages = {}
  for _, line in ipairs(vim.fn.readfile(log)) do
    table.insert(messages, vim.fn.json_decode(line))
  end
  return messages
end

local function opened(messages)
  local uris = {}
  for _, m in ipairs(messages) do
    if m.method == 'textDocument/didOpen' then
      table.insert(uris, m.params.textDocument)
    end
  end
  return uris
end

local done = vim.wait(10000, function() return #opened(received()) >= 2 end, 50)
expect(done, 'the server did not get both documents within 10 s')

local messages = received()
local initializes = 0
for _, m in ipairs(messages) do
  if m.method == 'initialize' then
    initializes = initializes + 1
    expect(m.params.rootUri == vim.uri_from_fname(root),
      'rootUri is ' .. tostring(m.params.rootUri) .. ', expected the folder holding .git')
    expect(type(m.params.processId) == 'number', 'initialize without processId')
  end
end
expect(initializes == 1, 'expected one server for the folder, got ' .. initializes .. ' initialize messages')

local want = { [vim.uri_from_fname(first)] = true, [vim.uri_from_fname(second)] = true }
for _, doc in ipairs(opened(messages)) do
  expect(doc.languageId == 'rzl', 'document opened with language ' .. tostring(doc.languageId))
  expect(want[doc.uri], 'unexpected document ' .. tostring(doc.uri))
  want[doc.uri] = nil
end
expect(next(want) == nil, 'not every module was opened on the server')

finish()
