# The CMake package of rzlc, the RZL module compiler:
#
#   find_package(rzlc REQUIRED)
#
# gives the imported executables rzlc::rzlc, rzlc::rzlobj and rzlc::rzl-lsp
# and the function rzl_add_modules (rzlcModules.cmake), which compiles
# module sources into object modules as part of a build.
include("${CMAKE_CURRENT_LIST_DIR}/rzlcTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/rzlcModules.cmake")
set(rzlc_FOUND TRUE)
