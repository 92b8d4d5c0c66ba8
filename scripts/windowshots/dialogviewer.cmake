# SPDX-License-Identifier: GPL-3.0-or-later
# Given as CMAKE_PROJECT_INCLUDE to a build of the program's sources, of any
# version: adds the sb_dialogviewer target next to the program. The libraries
# it links are defined later in the same project; CMake resolves them at the
# end.
add_executable(sb_dialogviewer WIN32 EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/dialogviewer.cpp)
set_target_properties(sb_dialogviewer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(sb_dialogviewer PRIVATE sb_ui)
