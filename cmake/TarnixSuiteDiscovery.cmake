# Read by CTest when it starts (see TarnixSuiteTests.cmake): lists the suites of one test
# program again when the program is newer than the list, and declares one test per suite.

function(tarnix_suite_list_write)
  set(launcher)
  set(launcher_code "")
  if(TARNIX_SUITE_LAUNCHER)
    set(launcher ${TARNIX_SUITE_LAUNCHER})
    set(launcher_code "[==[${TARNIX_SUITE_LAUNCHER}]==] ")
  endif()
  execute_process(COMMAND ${launcher} ${TARNIX_SUITE_PROGRAM} --gtest_list_tests
                  WORKING_DIRECTORY ${TARNIX_SUITE_FOLDER}
                  TIMEOUT 120
                  RESULT_VARIABLE result
                  OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    # A program that cannot list its tests is one failing test, with the reason in its output.
    string(REPLACE "]==]" "] ==]" errors "${errors}")
    file(WRITE ${TARNIX_SUITE_LIST}
"add_test([==[${TARNIX_SUITE_PREFIX}.LIST_FAILED]==] ${CMAKE_COMMAND} -E echo [==[${TARNIX_SUITE_PROGRAM} --gtest_list_tests: ${result}
${errors}]==])
set_tests_properties([==[${TARNIX_SUITE_PREFIX}.LIST_FAILED]==] PROPERTIES WILL_FAIL TRUE)
")
    return()
  endif()
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(code "")
  set(suite "")
  foreach(line IN LISTS lines)
    # A suite line starts in the first column and ends its name with a dot; a typed or value-
    # parameterized suite or case adds a comment after it. Case lines are indented.
    set(filter "")
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT TARNIX_SUITE_EACH_CASE)
        set(filter "${suite}.*")
        set(name "${TARNIX_SUITE_PREFIX}.${suite}")
      endif()
    elseif(TARNIX_SUITE_EACH_CASE AND suite AND line MATCHES "^  ([^ ]+)( .*)?$")
      set(filter "${suite}.${CMAKE_MATCH_1}")
      set(name "${TARNIX_SUITE_PREFIX}.${filter}")
    endif()
    if(filter MATCHES "(^|[./])DISABLED_")
      set(filter "")
    endif()
    if(filter)
      set(skip "")
      if(TARNIX_SUITE_EACH_CASE)
        set(skip "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] ")
      endif()
      string(APPEND code "add_test([==[${name}]==] ${launcher_code}[==[${TARNIX_SUITE_PROGRAM}]==] "
                         "[==[--gtest_filter=${filter}]==])\n"
                         "set_tests_properties([==[${name}]==] PROPERTIES "
                         "WORKING_DIRECTORY [==[${TARNIX_SUITE_FOLDER}]==] ${skip}"
                         "${TARNIX_SUITE_PROPERTIES})\n")
    endif()
  endforeach()
  file(WRITE ${TARNIX_SUITE_LIST} "${code}")
endfunction()

if(NOT EXISTS ${TARNIX_SUITE_PROGRAM})
  add_test([==[${TARNIX_SUITE_PREFIX}.NOT_BUILT]==] ${TARNIX_SUITE_PROGRAM})
else()
  if(NOT EXISTS ${TARNIX_SUITE_LIST} OR ${TARNIX_SUITE_PROGRAM} IS_NEWER_THAN ${TARNIX_SUITE_LIST}
     OR ${TARNIX_SUITE_INCLUDE} IS_NEWER_THAN ${TARNIX_SUITE_LIST})
    tarnix_suite_list_write()
  endif()
  include(${TARNIX_SUITE_LIST})
endif()
