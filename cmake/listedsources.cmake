# SPDX-License-Identifier: GPL-3.0-or-later
# sb_listed_sources(<out> <folder>): the .cpp files that
# ${SB_SRC}/<folder>/CMakeLists.txt lists (comments left out), so that a
# project built apart from the main one (fuzzers, the Win32 tests) compiles a
# source added there without a second list to keep in step.
function(sb_listed_sources out folder)
  set(list_file ${SB_SRC}/${folder}/CMakeLists.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(READ ${list_file} text)
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "[A-Za-z0-9_./-]+\\.cpp" names "${text}")
  set(files)
  foreach(name ${names})
    if(NOT EXISTS ${SB_SRC}/${folder}/${name})
      message(FATAL_ERROR "${list_file} lists ${name}, which does not exist")
    endif()
    list(APPEND files ${SB_SRC}/${folder}/${name})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
