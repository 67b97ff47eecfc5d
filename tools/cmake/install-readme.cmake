# Installs the README beside the documents. A relative link whose target is
# not installed with it (a file of the source tree only) becomes its plain
# text, so that every link left works where the README is read.
#   RZL_README_SOURCE  the README of the source tree
#   RZL_README_DIR     its folder below the installation prefix
set(dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${RZL_README_DIR}")
file(READ "${RZL_README_SOURCE}" text)
set(out "")
# [text](target) with no blank or parenthesis in the target.
while(text MATCHES "\\[([^]\n]*)\\]\\(([^) \n]+)\\)")
  string(FIND "${text}" "${CMAKE_MATCH_0}" at)
  string(SUBSTRING "${text}" 0 ${at} before)
  string(LENGTH "${CMAKE_MATCH_0}" length)
  math(EXPR rest_at "${at} + ${length}")
  string(SUBSTRING "${text}" ${rest_at} -1 text)
  set(label "${CMAKE_MATCH_1}")
  set(target "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "#.*$" "" path "${target}")
  if(target MATCHES "^[a-zA-Z][a-zA-Z0-9+.-]*:" OR path STREQUAL "" OR EXISTS "${dest}/${path}")
    string(APPEND out "${before}[${label}](${target})")
  else()
    string(APPEND out "${before}${label}")
  endif()
endwhile()
string(APPEND out "${text}")
file(MAKE_DIRECTORY "${dest}")
file(WRITE "${dest}/README.md" "${out}")
message(STATUS "Installing: ${dest}/README.md")
