# Fails when a generated editor file differs from what rzlgen makes of its
# template now, that is when the compiler's keyword table, routine catalogue
# or named parameters changed and the file was not regenerated.
# -DRZLGEN=<rzlgen> -DCOMMAND=<tmlanguage|vim-syntax> -DTEMPLATE=<x.in> -DGENERATED=<x>
execute_process(COMMAND ${RZLGEN} ${COMMAND} ${TEMPLATE}
                OUTPUT_VARIABLE fresh RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "rzlgen ${COMMAND} ${TEMPLATE} failed (${status}): ${errors}")
endif()
file(READ ${GENERATED} committed)
if(NOT fresh STREQUAL committed)
  message(FATAL_ERROR "${GENERATED} is out of date; regenerate it:\n"
                      "  rzlgen ${COMMAND} ${TEMPLATE} > ${GENERATED}")
endif()
