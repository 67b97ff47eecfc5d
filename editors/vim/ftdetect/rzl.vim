" RZL module sources.
autocmd BufNewFile,BufRead *.RZL,*.rzl setfiletype rzl
