" Vim filetype plugin
" Language:	RZL, the module language of the ZANTOR CAD system

if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1
let s:cpo_save = &cpo
set cpo&vim

" Comments run from ! to the line end.
setlocal commentstring=!\ %s
setlocal comments=:!
setlocal formatoptions-=t formatoptions+=croql
" Identifier characters, as the syntax file has them.
setlocal iskeyword=48-57,65-90,95,97-122,91-93,123-125,196,197,214,228,229,246

" % jumps between the parts of IF, FOR and the module body (matchit).
let b:match_ignorecase = 1
let b:match_words = '\<IF\>:\<ELIF\>:\<ELSE\>:\<ENDIF\>,'
      \ . '\<FOR\>:\<ENDFOR\>,'
      \ . '\<BEGINMODULE\>:\<ENDMODULE\>'

let b:undo_ftplugin = 'setlocal commentstring< comments< formatoptions< iskeyword<'
      \ . ' | unlet! b:match_ignorecase b:match_words'

let &cpo = s:cpo_save
unlet s:cpo_save
