# Configures the tree in WORK with TARNIX_REQUIRE_JAVA on while no JDK can be found (the Java
# and JNI packages are disabled), and fails unless the configure step fails for that reason.
# Then the same without the option: the tree configures, saying the binding is left out.
# Arguments: SOURCE (the source tree), WORK (a scratch folder, emptied), GENERATOR.

function(configure_without_java result output)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR}
                          -DTARNIX_TESTS=OFF -DTARNIX_BENCH=OFF
                          -DCMAKE_DISABLE_FIND_PACKAGE_Java=TRUE
                          -DCMAKE_DISABLE_FIND_PACKAGE_JNI=TRUE ${ARGN}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

configure_without_java(code text -DTARNIX_REQUIRE_JAVA=ON)
if(code EQUAL 0)
  message(FATAL_ERROR "A tree that requires the Java binding configured without a JDK:\n${text}")
endif()
if(NOT text MATCHES "No JDK 17 with JNI was found")
  message(FATAL_ERROR "The configure step failed, but not for the missing JDK:\n${text}")
endif()

configure_without_java(code text)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "Without TARNIX_REQUIRE_JAVA the tree must configure without a JDK:\n${text}")
endif()
if(NOT text MATCHES "the Java binding and its tests are not built")
  message(FATAL_ERROR "The configure step left the binding out without saying so:\n${text}")
endif()
file(REMOVE_RECURSE ${WORK})
