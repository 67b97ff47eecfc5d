# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the POSIX
# thread model, which std::thread needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RZL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RZL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RZL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RZL_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${RZL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Test steps that run a built program run it under Wine.
find_program(RZL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(RZL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RZL_WINE})
endif()
