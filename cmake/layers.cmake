# SPDX-License-Identifier: GPL-3.0-or-later
# The layers' order, enforced: at configure time on the links, at build time
# on the includes (cmake/checkincludes.cmake).

# The target a layer builds: sb_<layer>, the executable for app.
function(sb_layer_target layer result)
  if(layer STREQUAL "app")
    set(${result} ShuffleBackdrop PARENT_SCOPE)
  else()
    set(${result} sb_${layer} PARENT_SCOPE)
  endif()
endfunction()

# Each layer may link only the layers before it in the list, and a program
# library named in a link must exist (an unknown name would silently become
# "-lsb_..." and fail, or not, at link time).
function(sb_enforce_layers)
  set(layers ${ARGN})
  set(layerTargets "")
  foreach(layer IN LISTS layers)
    sb_layer_target(${layer} target)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "The layer ${layer} builds no target ${target}")
    endif()
    list(APPEND layerTargets ${target})
  endforeach()

  set(below "")
  foreach(layer IN LISTS layers)
    sb_layer_target(${layer} target)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
    set(allowed ${layer})
    foreach(link IN LISTS links)
      # A part of the layer itself (sb_wallpaper_decoders): built from its
      # own folder, so no other layer.
      if(link MATCHES "^${target}_" AND TARGET ${link})
        continue()
      endif()
      if(link MATCHES "^sb_")
        list(FIND layerTargets ${link} index)
        if(index EQUAL -1)
          message(FATAL_ERROR "${target} links ${link}, which is no library of this program")
        endif()
        list(GET layers ${index} linked)
        if(NOT linked IN_LIST below)
          message(FATAL_ERROR "${target} links ${link}: a layer may link only those before it (${layers})")
        endif()
        list(APPEND allowed ${linked})
      endif()
    endforeach()
    list(APPEND below ${layer})

    # The files this build compiles for the layer (one operating system's).
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDir ${target} SOURCE_DIR)
    set(files "")
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.(h|cpp)$")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir} OUTPUT_VARIABLE file)
        # Only our own sources: a generated one (Qt's resources) is made by
        # the target itself, so depending on it would be a cycle.
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${file}" NORMALIZE ours)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${file}" NORMALIZE generated)
        if(ours AND NOT generated)
          list(APPEND files ${file})
        endif()
      endif()
    endforeach()
    string(REPLACE ";" "|" allowedArg "${allowed}")
    string(REPLACE ";" "|" filesArg "${files}")
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${layer}-includes.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DLAYER=${layer} "-DALLOWED=${allowedArg}" "-DFILES=${filesArg}" -DSTAMP=${stamp}
              -P ${PROJECT_SOURCE_DIR}/cmake/checkincludes.cmake
      DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/checkincludes.cmake
      COMMENT "Checking the includes of the ${layer} layer"
      VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
  endforeach()
endfunction()
