# CTest runs a GoogleTest program once per test suite, not once per test case: a program of
# the sanitized build takes a quarter of a second to start and to check for leaks at its end,
# which a suite of a few thousand cases paid for each of them. The suites are read from the
# program (--gtest_list_tests) when CTest starts, after each rebuild of the program, so a new
# suite needs no new configuration.
#
#   tarnix_suite_tests(<target> PREFIX <prefix> [EACH_CASE] [LAUNCHER <program>]
#                      [PROPERTIES <property code>])
#
# Each suite S becomes the test "<prefix>.S", running "<target> --gtest_filter=S.*" (under
# LAUNCHER if given) in the current binary folder. With EACH_CASE each test case C of S is a
# test "<prefix>.S.C" of its own, for programs whose cases need a fresh process (the GUI's
# programs need none: each suite runs under a launcher that gives it a display of its own).
# PROPERTIES is CMake code handed to set_tests_properties as it stands, e.g.
# "TIMEOUT 600 LABELS [=[vcm;run-programs]=]".

set(TARNIX_SUITE_DISCOVERY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TarnixSuiteDiscovery.cmake)

function(tarnix_suite_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EACH_CASE" "PREFIX;LAUNCHER;PROPERTIES" "")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(TARNIX_SUITE_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(TARNIX_SUITE_PREFIX [==[${arg_PREFIX}]==])
set(TARNIX_SUITE_LAUNCHER [==[${arg_LAUNCHER}]==])
set(TARNIX_SUITE_EACH_CASE ${arg_EACH_CASE})
set(TARNIX_SUITE_PROPERTIES [==[${arg_PROPERTIES}]==])
set(TARNIX_SUITE_FOLDER [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(TARNIX_SUITE_LIST [==[${list_file}]==])
set(TARNIX_SUITE_INCLUDE [==[${include_file}]==])
include([==[${TARNIX_SUITE_DISCOVERY_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
