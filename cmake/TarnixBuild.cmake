# Compiler settings shared by every target of the tree.

find_program(TARNIX_CCACHE ccache)
if(TARNIX_CCACHE)
  # Precompiled headers are only reused by ccache when it may ignore their time stamps.
  # Paths under the source root are hashed relative to it, so a build of the same tree in
  # another folder (a CI checkout after a local build) hits the cache; the build folder in the
  # debug information is mapped to "." so that it does not enter the hash either.
  # The depend mode hashes the files of the compiler's own dependency list instead of running
  # the preprocessor once more for every miss: a cold cache costs no extra work.
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "CCACHE_DEPEND=1"
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
      ${TARNIX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
  add_compile_options(-fdebug-prefix-map=${CMAKE_BINARY_DIR}=.)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # ccache finds a precompiled header only in the preprocessed output GCC makes with this.
    add_compile_options(-fpch-preprocess)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Without it the header's time stamp makes every cached result unusable.
    add_compile_options(-Xclang -fno-pch-timestamp)
  endif()
endif()

# lld links the sanitized programs and libraries in about a third of the time of the default
# linker; without it the default one links as before.
option(TARNIX_LLD "Link with lld when it is installed" ON)
if(TARNIX_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld TARNIX_HAVE_LLD)
  if(TARNIX_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# The undefined-behaviour checks left out of a sanitized build. The checks on each member access
# and pointer step (a null or misaligned object, the dynamic type, the object's size, pointer
# arithmetic that wraps) double the time of every compile and catch little the address checks
# and a crash at the first null do not; the arithmetic, shift, bounds and value checks stay.
# An empty value builds with all of them.
set(TARNIX_UBSAN_SKIP "null,alignment,vptr,object-size,pointer-overflow" CACHE STRING
    "Undefined-behaviour checks a sanitized build leaves out")

if(TARNIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  if(TARNIX_UBSAN_SKIP)
    add_compile_options(-fno-sanitize=${TARNIX_UBSAN_SKIP})
  endif()
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    # Sanitized code at -O0 makes the test suite several times slower. Line tables are all a
    # sanitizer report needs; full debug information makes each compile about a quarter slower.
    add_compile_options(-O1 -g1)
  endif()
endif()

if(TARNIX_TSAN)
  # ThreadSanitizer cannot share a process with AddressSanitizer (which the fuzz build uses too).
  if(TARNIX_SANITIZE OR TARNIX_FUZZ)
    message(FATAL_ERROR "TARNIX_TSAN excludes TARNIX_SANITIZE and TARNIX_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-O1)
  endif()
endif()

if(TARNIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TARNIX_FUZZ needs clang")
  endif()
  # Undefined behaviour ends the run as an address fault does, so that a target fails on it.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  # The engine's own checks stay on whatever the build type: an input that breaks what they
  # check must end the run, not pass unseen.
  add_compile_options(-UNDEBUG)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings for our own targets only; third-party headers come in as system includes.
function(tarnix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                         -Woverloaded-virtual -Wpedantic)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Passing an object through "..." compiles with GCC and reads garbage at run time (clang
    # refuses it outright), so it is an error in every build.
    target_compile_options(${target} PRIVATE -Werror=conditionally-supported)
  endif()
  if(TARNIX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
