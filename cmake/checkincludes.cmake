# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DLAYER=ui -DALLOWED=ui|settings|... -DFILES=a.cpp|b.h -DSTAMP=file -P checkincludes.cmake
# Fails when a file includes the header of a layer that its library does not
# link: "folder/header.h" names the layer by its first folder.
cmake_minimum_required(VERSION 3.21)
string(REPLACE "|" ";" allowed "${ALLOWED}")
string(REPLACE "|" ";" files "${FILES}")
set(wrong "")
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" folder "${line}")
    if(NOT folder IN_LIST allowed)
      string(STRIP "${line}" line)
      list(APPEND wrong "  ${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(wrong)
  list(JOIN wrong "\n" wrong)
  list(JOIN allowed ", " allowed)
  message(FATAL_ERROR "The ${LAYER} layer may include only ${allowed} (what it links):\n${wrong}")
endif()
file(TOUCH ${STAMP})
