# rzl_add_modules(TARGET SOURCES file... [OUTPUT_DIRECTORY dir] [LISTINGS]
#                 [OPTIONS opt...])
#
# Adds the target TARGET (built by default) that compiles each source with
# rzlc into DIR/<source file name without its extension>.RZO. DIR is the
# current binary directory unless OUTPUT_DIRECTORY names another (relative
# to the current binary directory). Relative sources are taken from the
# current source directory. With LISTINGS each module's listing is written
# as DIR/<name>.LST too. OPTIONS are passed to rzlc before the source
# (-pm<nr>, -h<nr>, -w<nr>, ...).
#
# Each object has its own build rule, which depends on its source and on
# rzlc itself: a build after a change compiles the modules whose sources
# changed and nothing else. Diagnostics are reported as gcc reports them
# (file:line:column: error: ...), and a module with errors fails the build
# and leaves no object behind.
#
# The target's property RZL_OBJECTS lists the object modules it builds.
include_guard(GLOBAL)

function(rzl_add_modules target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LISTINGS" "OUTPUT_DIRECTORY" "SOURCES;OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rzl_add_modules: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "rzl_add_modules(${target}): no SOURCES")
  endif()
  if(NOT TARGET rzlc::rzlc)
    message(FATAL_ERROR "rzl_add_modules: rzlc::rzlc is not defined (find_package(rzlc) first)")
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}")
  if(DEFINED arg_OUTPUT_DIRECTORY)
    get_filename_component(dir "${arg_OUTPUT_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(objects)
  set(names)
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(name "${path}" NAME_WLE)
    if(name IN_LIST names)
      message(FATAL_ERROR "rzl_add_modules(${target}): two sources named ${name} would write "
                          "${dir}/${name}.RZO; give them different OUTPUT_DIRECTORY values")
    endif()
    list(APPEND names "${name}")
    set(object "${dir}/${name}.RZO")
    set(outputs "${object}")
    set(listing)
    if(arg_LISTINGS)
      set(listing -l)
      list(APPEND outputs "${dir}/${name}.LST")
    endif()
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
      COMMAND rzlc::rzlc --diagnostics=gcc ${arg_OPTIONS} ${listing} -o "${object}" "${path}"
      DEPENDS "${path}" "$<TARGET_FILE:rzlc::rzlc>"
      COMMENT "Compiling RZL module ${name}"
      VERBATIM)
    list(APPEND objects "${object}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${objects})
  set_property(TARGET ${target} PROPERTY RZL_OBJECTS ${objects})
endfunction()
