# Fails when a generated document differs from what the generator prints now.
#   cmake -DGENERATOR=<rzlgen> -DCOMMAND=<command> -DCOMMITTED=<file> -DOUTPUT=<file> -P check_generated.cmake
execute_process(COMMAND ${GENERATOR} ${COMMAND}
                OUTPUT_FILE ${OUTPUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} ${COMMAND} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED}
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is out of date: regenerate it with\n"
                      "  ${GENERATOR} ${COMMAND} > ${COMMITTED}\n"
                      "(the current text is in ${OUTPUT})")
endif()
