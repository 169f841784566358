# Checks that the layers hold, for every header and every include of every module and test
# program, and for what every module's objects use. Run as a test:
#   cmake -DCONFIG=<file written at configure time> -P TarnixLayerCheck.cmake
#
# The configuration sets TARNIX_SOURCE_DIR, TARNIX_BINARY_DIR, TARNIX_MODULE_INCLUDE_ROOT,
# TARNIX_CHECK_MODULES and, per module m, TARNIX_FOLDER_<m>, TARNIX_PARTS_<m> (the sub-folders
# of its folder that are its own), TARNIX_TEST_FOLDER_<m> and
# TARNIX_VISIBLE_<m> (the modules its own sources and tests may include);
# TARNIX_SHARED_TEST_FOLDERS, the fixtures every test program may include; TARNIX_CHECK_UNITS
# and, per unit u (a module's sources, or a test program), TARNIX_UNIT_FOLDER_<u>,
# TARNIX_UNIT_MODULE_<u> (whose modules it sees), TARNIX_UNIT_TESTS_<u> (ON for a test program)
# and TARNIX_UNIT_INCLUDES_<u> (its include folders, in order); TARNIX_NM,
# TARNIX_LINK_CHECK_MODULES and, per such module m, TARNIX_OBJECTS_<m> (its object files).
#
# Two checks per unit, and one per module that has objects (3, below):
#   1. Its include folders: every folder reachable through them (each link of a generated
#      module folder, the files of a view) belongs to a module the unit may include, and every
#      header of each such module is found under the module's name. So from src/vrw
#      "vro/ops/VROSyncState.h" finds no file.
#   2. Its files: every include of every file of its folder, resolved as the compiler does
#      (a quoted name first beside the including file, then through the include folders), ends
#      in a file of a module the unit may include. This also catches names relative to the
#      file's own folder ("ops/...", "../servers/...") that the include folders cannot stop, and
#      a name "<module>/<file>" of a module the unit does not see, in a header no source of the
#      unit includes (which no compilation would notice).
#   Any other name found nowhere in the tree (the toolkit's, the system's) is left alone.
#   3. (per module) What its objects use, below.

cmake_minimum_required(VERSION 3.25)
include(${CONFIG})

set(faults)

# The owner of every folder of the tree that holds headers of a module or of its tests.
foreach(module IN LISTS TARNIX_CHECK_MODULES)
  set(owner_of_${TARNIX_FOLDER_${module}} ${module})
  foreach(part IN LISTS TARNIX_PARTS_${module})
    set(owner_of_${part} ${module})
  endforeach()
  set(owner_of_${TARNIX_TEST_FOLDER_${module}} "tests of ${module}")
endforeach()
foreach(pair IN LISTS TARNIX_SHARED_TEST_FOLDERS)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 folder)
  set(owner_of_${folder} ${name})
  list(APPEND shared_owners ${name})
endforeach()

# Whether path lies in the source tree (a build folder inside it does not count).
function(in_tree out path)
  string(FIND "${path}/" "${TARNIX_SOURCE_DIR}/" in_source)
  string(FIND "${path}/" "${TARNIX_BINARY_DIR}/" in_build)
  if(in_source EQUAL 0 AND NOT in_build EQUAL 0)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# The owner of folder: a module, a module's tests, a shared fixture, "outside" for any other
# folder of the source tree, "" for a folder outside it (the toolkit's, the system's, generated).
function(owner_of out folder)
  if(DEFINED owner_of_${folder})
    set(${out} "${owner_of_${folder}}" PARENT_SCOPE)
    return()
  endif()
  in_tree(inside ${folder})
  if(inside)
    set(${out} outside PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(relative out path)
  file(RELATIVE_PATH rel ${TARNIX_SOURCE_DIR} ${path})
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

foreach(unit IN LISTS TARNIX_CHECK_UNITS)
  set(module ${TARNIX_UNIT_MODULE_${unit}})
  set(unit_folder ${TARNIX_UNIT_FOLDER_${unit}})

  # What the unit may include.
  set(allowed ${TARNIX_VISIBLE_${module}})
  if(TARNIX_UNIT_TESTS_${unit})
    foreach(other IN LISTS TARNIX_VISIBLE_${module})
      list(APPEND allowed "tests of ${other}")
    endforeach()
    list(APPEND allowed ${shared_owners})
  endif()
  owner_of(own ${unit_folder})
  list(APPEND allowed "${own}")

  # The unit's include folders inside the tree or the generated module folders, in order.
  set(searched)
  foreach(dir IN LISTS TARNIX_UNIT_INCLUDES_${unit})
    in_tree(inside ${dir})
    string(FIND "${dir}/" "${TARNIX_MODULE_INCLUDE_ROOT}/" generated)
    if((inside OR generated EQUAL 0) AND IS_DIRECTORY ${dir})
      list(APPEND searched ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES searched)

  # 1. Everything the include folders reach.
  foreach(dir IN LISTS searched)
    string(FIND "${dir}/" "${TARNIX_MODULE_INCLUDE_ROOT}/" generated)
    if(NOT generated EQUAL 0)
      # A folder of the tree given as it is: it must be one the unit may include, and so must
      # every folder below it.
      file(GLOB_RECURSE below LIST_DIRECTORIES true ${dir}/*)
      set(reached ${dir})
      foreach(entry IN LISTS below)
        if(IS_DIRECTORY ${entry})
          list(APPEND reached ${entry})
        endif()
      endforeach()
      foreach(folder IN LISTS reached)
        owner_of(owner ${folder})
        relative(rel ${folder})
        if(NOT owner IN_LIST allowed)
          list(APPEND faults "${unit}: its include folder ${dir} reaches ${rel} (${owner}), which ${module} does not declare")
        endif()
      endforeach()
      continue()
    endif()
    file(GLOB links LIST_DIRECTORIES true ${dir}/*)
    foreach(link IN LISTS links)
      get_filename_component(name ${link} NAME)
      file(REAL_PATH ${link} target)
      # A view holds links to the files of one folder: that folder is what it reaches. A folder
      # linked as it is reaches itself and every folder below it.
      string(FIND "${target}/" "${TARNIX_MODULE_INCLUDE_ROOT}/.views/" is_view)
      set(reached)
      set(linked "")
      if(is_view EQUAL 0)
        file(GLOB entries LIST_DIRECTORIES true ${target}/*)
        foreach(entry IN LISTS entries)
          file(REAL_PATH ${entry} real)
          get_filename_component(real_dir ${real} DIRECTORY)
          list(APPEND reached ${real_dir})
          set(linked ${real_dir})
          if(IS_DIRECTORY ${real})
            list(APPEND reached ${real})
          endif()
        endforeach()
      else()
        file(GLOB_RECURSE below LIST_DIRECTORIES true ${target}/*)
        set(reached ${target})
        set(linked ${target})
        foreach(entry IN LISTS below)
          if(IS_DIRECTORY ${entry})
            list(APPEND reached ${entry})
          endif()
        endforeach()
      endif()
      list(REMOVE_DUPLICATES reached)
      foreach(folder IN LISTS reached)
        owner_of(owner ${folder})
        relative(rel ${folder})
        if(NOT owner IN_LIST allowed)
          list(APPEND faults "${unit}: \"${name}/...\" reaches ${rel} (${owner}), which ${module} does not declare")
        endif()
      endforeach()
      # Every header of the folder linked under this name is found through the link.
      if(linked)
        file(GLOB headers ${linked}/*.h)
        foreach(header IN LISTS headers)
          get_filename_component(file ${header} NAME)
          if(NOT EXISTS ${link}/${file})
            relative(rel ${header})
            list(APPEND faults "${unit}: \"${name}/${file}\" finds no file, although it may include ${rel} (configure again)")
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()

  # 2. Every include of every file of the unit's folder.
  set(unit_folders ${unit_folder})
  if(NOT TARNIX_UNIT_TESTS_${unit})
    list(APPEND unit_folders ${TARNIX_PARTS_${module}})
  endif()
  set(files)
  foreach(folder IN LISTS unit_folders)
    file(GLOB folder_files ${folder}/*.h ${folder}/*.hpp ${folder}/*.cpp ${folder}/*.c)
    list(APPEND files ${folder_files})
  endforeach()
  foreach(file IN LISTS files)
    get_filename_component(file_folder ${file} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" spelled "${line}")
      set(name ${CMAKE_MATCH_1})
      string(SUBSTRING "${spelled}" 0 1 delimiter)
      set(found "")
      if(delimiter STREQUAL "\"" AND EXISTS ${file_folder}/${name})
        set(found ${file_folder}/${name})
      else()
        string(MAKE_C_IDENTIFIER "${name}" key)
        if(NOT DEFINED resolved_${unit}_${key})
          set(resolved_${unit}_${key} "")
          foreach(dir IN LISTS searched)
            if(EXISTS ${dir}/${name})
              set(resolved_${unit}_${key} ${dir}/${name})
              break()
            endif()
          endforeach()
        endif()
        set(found ${resolved_${unit}_${key}})
      endif()
      if(NOT found)
        # Found through none of the unit's folders: an include of a module it does not declare
        # when the name is that of a module (or its tests) and a file of it. Else the toolkit's
        # or the system's, left alone.
        string(REGEX MATCH "^([^/]+)/(.+)$" split "${name}")
        set(first ${CMAKE_MATCH_1})
        set(rest ${CMAKE_MATCH_2})
        if(split AND first IN_LIST TARNIX_CHECK_MODULES)
          foreach(folder ${TARNIX_FOLDER_${first}} ${TARNIX_TEST_FOLDER_${first}})
            if(EXISTS ${folder}/${rest})
              set(found ${folder}/${rest})
              break()
            endif()
          endforeach()
        endif()
        if(NOT found)
          continue()
        endif()
      endif()
      file(REAL_PATH ${found} real)
      get_filename_component(real_dir ${real} DIRECTORY)
      owner_of(owner ${real_dir})
      if(owner STREQUAL "" OR owner IN_LIST allowed)
        continue()
      endif()
      relative(rel_file ${file})
      relative(rel_real ${real})
      if(owner STREQUAL "outside")
        list(APPEND faults "${rel_file}: ${spelled} is ${rel_real}, a file outside the modules")
      else()
        list(APPEND faults "${rel_file}: ${spelled} is ${rel_real}, of ${owner}, which ${module} does not declare")
      endif()
    endforeach()
  endforeach()
endforeach()

# 3. What the compiled objects use: no object of a module uses a function or data that only a
#    module it does not declare defines (a declaration written by hand instead of an include, or
#    a header of one module whose code lives in another above it). Weak definitions (inline
#    functions, templates, tables the compiler makes wherever they are used) do not count.
#    Checked for the modules of TARNIX_LINK_CHECK_MODULES, from the objects TARNIX_OBJECTS_<m>
#    with TARNIX_NM, once they are built.
set(link_modules)
foreach(module IN LISTS TARNIX_LINK_CHECK_MODULES)
  set(objects)
  foreach(object IN LISTS TARNIX_OBJECTS_${module})
    if(EXISTS ${object})
      list(APPEND objects ${object})
    endif()
  endforeach()
  if(NOT TARNIX_NM OR NOT objects)
    continue()
  endif()
  execute_process(COMMAND ${TARNIX_NM} -P -g --defined-only ${objects}
                  OUTPUT_VARIABLE out RESULT_VARIABLE result ERROR_QUIET)
  string(REGEX MATCHALL "[^\n ]+ [TDBR] " defined "${out}")
  list(TRANSFORM defined REPLACE " [TDBR] $" "")
  execute_process(COMMAND ${TARNIX_NM} -P -u ${objects}
                  OUTPUT_VARIABLE out RESULT_VARIABLE result ERROR_QUIET)
  string(REGEX MATCHALL "[^\n ]+ U" used "${out}")
  list(TRANSFORM used REPLACE " U$" "")
  list(REMOVE_DUPLICATES used)
  set(defined_${module} ${defined})
  set(used_${module} ${used})
  list(APPEND link_modules ${module})
endforeach()
foreach(user IN LISTS link_modules)
  foreach(owner IN LISTS link_modules)
    if(owner STREQUAL user OR owner IN_LIST TARNIX_VISIBLE_${user})
      continue()
    endif()
    foreach(symbol IN LISTS defined_${owner})
      list(FIND used_${user} "${symbol}" at)
      if(at GREATER -1)
        execute_process(COMMAND c++filt "${symbol}" OUTPUT_VARIABLE readable
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT readable)
          set(readable ${symbol})
        endif()
        list(APPEND faults "${user} uses ${readable}, defined by ${owner}, which ${user} does not declare")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(REMOVE_DUPLICATES faults)
  list(LENGTH faults count)
  foreach(fault IN LISTS faults)
    message(NOTICE "${fault}")
  endforeach()
  message(FATAL_ERROR "${count} layering fault(s)")
endif()
list(LENGTH TARNIX_CHECK_UNITS units)
message(STATUS "layers hold for ${units} units")
