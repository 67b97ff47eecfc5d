-- What the Neovim tests here share: check() notes each check that fails,
-- finish() ends Neovim with status 0 when every check held (saying
-- `passed` on standard output) and 1 otherwise (each failure on standard
-- error), each line led by `label`. Loaded by dofile from beside the test.
local M = {}
local failures = {}

function M.check(ok, what)
  if not ok then table.insert(failures, what) end
end

-- stop_clients: stop the LSP clients still running first.
function M.finish(label, passed, stop_clients)
  if stop_clients then
    for _, client in pairs(vim.lsp.get_active_clients()) do client.stop(true) end
  end
  if #failures == 0 then
    io.stdout:write(label .. ': ' .. passed .. '\n')
    vim.cmd('qall!')
  else
    for _, f in ipairs(failures) do io.stderr:write(label .. ': FAILED ' .. f .. '\n') end
    vim.cmd('cquit! 1')
  end
end

return M
