# SPDX-License-Identifier: GPL-3.0-or-later
# The picture libraries beyond libjpeg, as the targets SB::png, SB::webp
# (with webpdemux, for the first frame of an animation), SB::heif (HEIC and
# AVIF) and SB::jxl (with its thread pool). SB_EXTRA_FORMATS tells whether
# they are there: 1 everywhere but a Windows build without them yet.
# SB_DECODER_MODULE_DIR (Linux): the installed module's folder.
if(WIN32)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/imagelibs-windows.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/imagelibs-windows.cmake)
    set(SB_EXTRA_FORMATS 1)

# Where the installed program finds the module of the decoders it loads
# when first needed (src/wallpaper).
include(GNUInstallDirs)
set(SB_DECODER_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/shufflebackdrop)
  else()
    foreach(lib png webp heif jxl)
      add_library(SB::${lib} INTERFACE IMPORTED GLOBAL)
    endforeach()
    set(SB_EXTRA_FORMATS 0)
  endif()
  return()
endif()

# A missing library fails the configure: a program that quietly lists
# pictures it cannot open is worse than no program.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SB_PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
pkg_check_modules(SB_WEBP REQUIRED IMPORTED_TARGET GLOBAL libwebp libwebpdemux)
pkg_check_modules(SB_HEIF REQUIRED IMPORTED_TARGET GLOBAL libheif)
pkg_check_modules(SB_JXL REQUIRED IMPORTED_TARGET GLOBAL libjxl libjxl_threads)
foreach(lib png:PNG webp:WEBP heif:HEIF jxl:JXL)
  string(REPLACE ":" ";" parts ${lib})
  list(GET parts 0 name)
  list(GET parts 1 module)
  add_library(SB::${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(SB::${name} INTERFACE PkgConfig::SB_${module})
endforeach()
set(SB_EXTRA_FORMATS 1)

# Where the installed program finds the module of the decoders it loads
# when first needed (src/wallpaper).
include(GNUInstallDirs)
set(SB_DECODER_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/shufflebackdrop)
