# SPDX-License-Identifier: GPL-3.0-or-later
# SB_SANITIZE: the whole tree (libraries, program, tests) built with
# AddressSanitizer and UndefinedBehaviorSanitizer. Any undefined behaviour
# stops the process so that a test cannot pass over it.
if(SB_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "SB_SANITIZE needs GCC or Clang")
  endif()
  set(SB_SANITIZER_FLAGS
    -fsanitize=address,undefined
    -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_compile_options(${SB_SANITIZER_FLAGS})
  # The standard library's own checks: indexes, iterators, std::clamp bounds.
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
  message(STATUS "Sanitizers: address, undefined")
endif()

# SB_SANITIZE_THREAD: the whole tree built with ThreadSanitizer, which
# cannot share a build with AddressSanitizer.
if(SB_SANITIZE_THREAD)
  if(MSVC OR SB_SANITIZE)
    message(FATAL_ERROR "SB_SANITIZE_THREAD needs GCC or Clang, and no SB_SANITIZE")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  message(STATUS "Sanitizers: thread")
endif()
