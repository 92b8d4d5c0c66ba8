# SPDX-License-Identifier: GPL-3.0-or-later
# The picture decoders for Windows: static libraries cross-built by
# scripts/windows-image-deps.sh into one prefix, given as
# SB_WINDOWS_IMAGE_LIBS. Defines SB::png, SB::webp, SB::heif and SB::jxl,
# each carrying its dependencies in link order.
include_guard(GLOBAL)
set(SB_WINDOWS_IMAGE_LIBS "" CACHE PATH
    "Prefix of the picture libraries cross-built by scripts/windows-image-deps.sh")
if(NOT SB_WINDOWS_IMAGE_LIBS OR NOT EXISTS "${SB_WINDOWS_IMAGE_LIBS}/complete")
  message(FATAL_ERROR "The Windows picture libraries are missing: run scripts/windows-image-deps.sh "
                      "and pass its last line as -DSB_WINDOWS_IMAGE_LIBS=<prefix>")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${SB_WINDOWS_IMAGE_LIBS}/complete")

# One imported static library of the prefix, by file name: find_library
# could pick the system's or a shared-library stub.
function(sb_windows_image_lib name file)
  set(path "${SB_WINDOWS_IMAGE_LIBS}/lib/${file}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${path} is missing: the Windows picture libraries are incomplete")
  endif()
  add_library(sb_win_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(sb_win_${name} PROPERTIES
    IMPORTED_LOCATION "${path}"
    INTERFACE_INCLUDE_DIRECTORIES "${SB_WINDOWS_IMAGE_LIBS}/include"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

find_package(Threads REQUIRED)

sb_windows_image_lib(z libz.a)
# Every libpng symbol carries the sb_ prefix (its header maps the plain
# names), so Qt's own libpng can sit in the same executable.
sb_windows_image_lib(png libpng16.a sb_win_z)

sb_windows_image_lib(webp libwebp.a Threads::Threads)
sb_windows_image_lib(webpdemux libwebpdemux.a sb_win_webp)

sb_windows_image_lib(de265 libde265.a Threads::Threads)
sb_windows_image_lib(dav1d libdav1d.a Threads::Threads)
sb_windows_image_lib(heif libheif.a sb_win_de265 sb_win_dav1d Threads::Threads)
set_property(TARGET sb_win_heif APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS LIBHEIF_STATIC_BUILD)
set_property(TARGET sb_win_de265 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS LIBDE265_STATIC_BUILD)

sb_windows_image_lib(brotlicommon libbrotlicommon.a)
sb_windows_image_lib(brotlidec libbrotlidec.a sb_win_brotlicommon)
sb_windows_image_lib(hwy libhwy.a)
sb_windows_image_lib(lcms2 liblcms2.a)
sb_windows_image_lib(jxl libjxl_dec.a sb_win_brotlidec sb_win_hwy sb_win_lcms2)
sb_windows_image_lib(jxl_threads libjxl_threads.a sb_win_jxl Threads::Threads)
set_property(TARGET sb_win_jxl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS JXL_STATIC_DEFINE)
set_property(TARGET sb_win_jxl_threads APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS JXL_THREADS_STATIC_DEFINE)

foreach(kind png webp heif jxl)
  add_library(SB::${kind} INTERFACE IMPORTED GLOBAL)
endforeach()
target_link_libraries(SB::png INTERFACE sb_win_png)
target_link_libraries(SB::webp INTERFACE sb_win_webpdemux)
target_link_libraries(SB::heif INTERFACE sb_win_heif)
target_link_libraries(SB::jxl INTERFACE sb_win_jxl_threads)
