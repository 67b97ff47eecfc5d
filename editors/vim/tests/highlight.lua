-- Headless Neovim test of the Vim package: file-type detection, the
-- file-type plugin's settings and the syntax groups of a sample module.
-- Run from run.sh; exits with status 1 on any mismatch.
--
-- In the sample, a line  ! ^^^ group  expects the syntax group `group`
-- (the innermost item) under each caret in the nearest line above that is
-- no such line; "-group" forbids that group, "none" asks for an item with
-- no highlighting of its own (a plain name).

local here = vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':p:h')
local failures = {}
local checks = 0

local function expect(ok, message)
  checks = checks + 1
  if not ok then table.insert(failures, message) end
end

-- File types from both spellings of the extension, on new files.
local scratch = vim.fn.tempname()
vim.fn.mkdir(scratch, 'p')
for _, name in ipairs({ 'A.RZL', 'b.rzl' }) do
  vim.cmd('edit ' .. vim.fn.fnameescape(scratch .. '/' .. name))
  expect(vim.bo.filetype == 'rzl', name .. ': filetype is "' .. vim.bo.filetype .. '", not rzl')
end
vim.cmd('edit ' .. vim.fn.fnameescape(scratch .. '/c.txt'))
expect(vim.bo.filetype ~= 'rzl', 'c.txt was taken for an RZL file')

-- The sample is ISO 8859-1, as modules are.
local sample = here .. '/sample.RZL'
vim.cmd('edit ' .. vim.fn.fnameescape(sample))
expect(vim.bo.filetype == 'rzl', 'sample: filetype is "' .. vim.bo.filetype .. '"')
expect(vim.b.current_syntax == 'rzl', 'sample: no rzl syntax loaded')
expect(vim.bo.commentstring == '! %s', 'commentstring is "' .. vim.bo.commentstring .. '"')
expect(vim.bo.comments == ':!', 'comments is "' .. vim.bo.comments .. '"')

local lines = vim.api.nvim_buf_get_lines(0, 0, -1, false)
local source_line, source_text
for number, text in ipairs(lines) do
  local carets, want = text:match('^!%s*(%^+)%s+(%S+)$')
  if not carets then
    source_line, source_text = number, text
  else
    -- Caret positions count characters; synID wants byte columns.
    local first = vim.fn.strchars(text:sub(1, text:find('^', 1, true) - 1))
    for k = 0, #carets - 1 do
      local byte = vim.str_byteindex(source_text, first + k) + 1
      local id = vim.fn.synID(source_line, byte, 1)
      local got = vim.fn.synIDattr(id, 'name')
      local where = string.format('line %d column %d (%q)', source_line, byte,
        vim.fn.strcharpart(source_text, first + k, 1))
      if want == 'none' then
        expect(vim.fn.synIDtrans(id) == id,
          where .. ': expected no highlighting, got ' .. got .. ' -> ' .. vim.fn.synIDattr(vim.fn.synIDtrans(id), 'name'))
      elseif want:sub(1, 1) == '-' then
        expect(got ~= want:sub(2), where .. ': must not be ' .. want:sub(2))
      else
        expect(got == want, where .. ': expected ' .. want .. ', got "' .. got .. '"')
      end
    end
  end
end

if #failures > 0 then
  io.stderr:write(table.concat(failures, '\n') .. '\n')
  io.stderr:write(string.format('%d of %d checks failed\n', #failures, checks))
  vim.cmd('cquit 1')
end
io.stdout:write(string.format('highlight: %d checks passed\n', checks))
vim.cmd('qall!')
