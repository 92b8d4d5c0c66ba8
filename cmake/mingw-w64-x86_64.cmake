# Cross-compiling for 64-bit Windows with Debian's mingw-w64, run under Wine.
# The -posix compilers carry std::thread; the plain ones do not.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SB_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SB_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SB_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SB_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SB_MINGW_PREFIX})
# Libraries cross-built for Windows elsewhere (Qt, libjpeg-turbo): read from
# the environment so that try_compile projects see them too.
if(DEFINED ENV{SB_MINGW_FIND_ROOTS})
  string(REPLACE ":" ";" _sb_roots "$ENV{SB_MINGW_FIND_ROOTS}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${_sb_roots})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A dynamically linked exe cannot find the mingw runtime DLLs under Wine and
# exits without a word: link everything in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(SB_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT SB_WINE)
  find_program(SB_WINE NAMES wine64 wine)
endif()
if(SB_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SB_WINE})
endif()
