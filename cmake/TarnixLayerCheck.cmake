# Checks that the include folders keep the layers apart: from the folder of every module a
# header of each module it may include is found, and a header of every other module is not.
# Run as a test: cmake -DCONFIG=<file written at configure time> -P TarnixLayerCheck.cmake.
# The configuration sets TARNIX_CXX, TARNIX_FLAGS, TARNIX_WORK, TARNIX_MODULE_INCLUDE_ROOT,
# TARNIX_CHECK_MODULES and, per module m, TARNIX_FOLDER_<m> and TARNIX_VISIBLE_<m>.

cmake_minimum_required(VERSION 3.25)
include(${CONFIG})
file(MAKE_DIRECTORY ${TARNIX_WORK})

# One header of each module that has any.
foreach(module IN LISTS TARNIX_CHECK_MODULES)
  file(GLOB headers ${TARNIX_FOLDER_${module}}/*.h)
  list(SORT headers)
  if(headers)
    list(GET headers 0 header)
    get_filename_component(header ${header} NAME)
    set(header_${module} ${module}/${header})
  endif()
endforeach()

set(faults)
foreach(module IN LISTS TARNIX_CHECK_MODULES)
  foreach(other IN LISTS TARNIX_CHECK_MODULES)
    if(NOT header_${other})
      continue()
    endif()
    set(probe ${TARNIX_WORK}/${module}-sees-${other}.cpp)
    file(WRITE ${probe} "#include \"${header_${other}}\"\n")
    execute_process(
      COMMAND ${TARNIX_CXX} ${TARNIX_FLAGS} -I${TARNIX_MODULE_INCLUDE_ROOT}/${module} -E ${probe}
              -o ${TARNIX_WORK}/${module}-sees-${other}.i
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(other IN_LIST TARNIX_VISIBLE_${module})
      if(NOT result EQUAL 0)
        list(APPEND faults "${module} does not find ${header_${other}}: ${errors}")
      endif()
    elseif(result EQUAL 0)
      list(APPEND faults "${module} finds ${header_${other}} of a module it must not include")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()
