# The modules of the tree as build targets, and the include folders that keep the layers apart.
#
# A module is one folder (src/<name>, or sdk for the SDK) and one target "tarnix-<name>": an
# object library of the folder's *.cpp files, or an interface library while the folder has no
# sources yet (a module of headers only). tarnix_module() declares one; the declarations in
# src/CMakeLists.txt are the one list of modules, each after the modules it builds on.
#
# What a module may include is what its sources can find. Each module gets a generated folder
#   <build>/modules/<name>/<other>  ->  the folder of module <other>
# with one link per module it may include: itself and everything below it, followed through the
# DEPENDS lists. Its sources get that folder on their include path instead of src/, so an
# include written "vro/VROOptionsConfig.h" in a vrm source finds no file and fails to compile.
# The test program of a module sees the same modules, tests/common and the test helpers of the
# same modules (<build>/modules/<name>-tests/).
#
# A folder that holds sub-folders (src/vro holds src/vro/ops, the folder of module vroops; src/vwx
# holds one folder per window family) is linked through a view: a generated folder
#   <build>/modules/.views/src-vro/<header>  ->  src/vro/<header>
# with one link per header of the folder and none for its sub-folders but the module's own parts
# (PARTS below: src/vwx/frame is linked as "frame", so "vwx/frame/VWXFrame.h"). So
# "vro/ops/VROSyncState.h" finds no file through the link "vro"; a module reaches vroops only as
# "vroops/...", when it declares it. A header added to such a folder makes the next build
# configure again, which makes the view again.
#
# Rules that must stay true:
#   1. Every module declared has its folder; configuring stops otherwise.
#   2. DEPENDS names only modules declared before, so the layers form no cycle.
#   3. Nothing outside these generated folders puts src/ or one module's folder on an include
#      path, nor tests/ on that of a module or test program (only the fuzz targets and
#      benchmarks, above everything, borrow test helpers through it); a module reached any other
#      way would climb unseen.
#   4. A source includes other modules by the link name ("vroops/VRO....h"), never by a path
#      relative to its own folder ("ops/...", "../servers/..."): the layering test
#      (cmake/TarnixLayerCheck.cmake) reads every include of every module and test program.
#
# Allowances: ALLOW names modules that this module's own sources and tests may include although
# they lie above it; ALLOW_PUBLIC does the same for every module and test that sees this one (for
# a climbing include in a header). Both exist only to mark what is still to be moved.

set(TARNIX_MODULE_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/modules)

# Fills <root>/<folder>/ with one link per "<name>=<path>" entry; links left from an earlier
# configuration go first. Only links are ever removed, never what they point to.
function(tarnix_link_folder folder)
  set(target_dir ${TARNIX_MODULE_INCLUDE_ROOT}/${folder})
  file(MAKE_DIRECTORY ${target_dir})
  file(GLOB old_entries LIST_DIRECTORIES true ${target_dir}/*)
  foreach(entry IN LISTS old_entries)
    if(NOT IS_SYMLINK ${entry})
      message(FATAL_ERROR "${entry} is not a link; the folder ${target_dir} holds links only")
    endif()
    file(REMOVE ${entry})
  endforeach()
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 path)
    file(CREATE_LINK ${path} ${target_dir}/${name} SYMBOLIC)
  endforeach()
endfunction()

# What a link to folder points to: the folder itself, or its view when it holds sub-folders
# (see above). Worked out once per configuration and folder.
function(tarnix_link_target out folder)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${folder})
  string(REPLACE "/" "-" view ${rel})
  get_property(known GLOBAL PROPERTY TARNIX_LINK_TARGET_${view})
  if(known)
    set(${out} ${known} PARENT_SCOPE)
    return()
  endif()
  set(target ${folder})
  file(GLOB entries LIST_DIRECTORIES true ${folder}/*)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry})
      # Sources include headers alone; a header added or removed makes the next build configure
      # again, and with it the view.
      file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
      set(links)
      foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        list(APPEND links "${name}=${header}")
      endforeach()
      # The sub-folders that are parts of the folder's own module, linked as they are.
      get_property(parts GLOBAL PROPERTY TARNIX_FOLDER_PARTS_${view})
      foreach(part IN LISTS parts)
        list(APPEND links "${part}=${folder}/${part}")
      endforeach()
      tarnix_link_folder(.views/${view} ${links})
      set(target ${TARNIX_MODULE_INCLUDE_ROOT}/.views/${view})
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY TARNIX_LINK_TARGET_${view} ${target})
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# The folder of a module, declared or not yet (an allowance names a module above).
function(tarnix_module_folder out name)
  get_property(folder GLOBAL PROPERTY TARNIX_MODULE_${name}_FOLDER)
  if(NOT folder)
    set(folder ${CMAKE_SOURCE_DIR}/src/${name})
    if(NOT IS_DIRECTORY ${folder})
      message(FATAL_ERROR "Module ${name} has no folder ${folder}")
    endif()
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# tarnix_module(<name> [GUI | SDK] [FOLDER <dir>] [DEPENDS <module>...] [ALLOW <module>...]
#               [ALLOW_PUBLIC <module>...] [PARTS <sub-folder>...])
# A module without GUI or SDK is part of libtarnix-core; GUI modules are compiled against the
# toolkit's GUI libraries and go into the program, the SDK module into the SDK library. PARTS
# names sub-folders of the module's folder that belong to the module itself: their sources are
# the module's, and its headers there are included as "<name>/<part>/<file>".
function(tarnix_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GUI;SDK" "FOLDER" "DEPENDS;ALLOW;ALLOW_PUBLIC;PARTS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarnix_module(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_FOLDER)
    set(arg_FOLDER ${CMAKE_SOURCE_DIR}/src/${name})
  endif()
  if(NOT IS_DIRECTORY ${arg_FOLDER})
    message(FATAL_ERROR "Module ${name} is listed but its folder ${arg_FOLDER} does not exist")
  endif()
  get_property(declared GLOBAL PROPERTY TARNIX_MODULES)
  if(name IN_LIST declared)
    message(FATAL_ERROR "Module ${name} is declared twice")
  endif()

  # The modules visible to this one and to everything above it.
  set(visible ${name})
  foreach(dep IN LISTS arg_DEPENDS)
    if(NOT dep IN_LIST declared)
      message(FATAL_ERROR "Module ${name} depends on ${dep}, which is not declared before it")
    endif()
  endforeach()
  foreach(dep IN LISTS arg_DEPENDS)
    get_property(dep_visible GLOBAL PROPERTY TARNIX_MODULE_${dep}_VISIBLE)
    list(APPEND visible ${dep_visible})
  endforeach()
  list(APPEND visible ${arg_ALLOW_PUBLIC})
  list(REMOVE_DUPLICATES visible)
  # The modules visible to this one's own sources and tests only.
  set(own_visible ${visible})
  list(APPEND own_visible ${arg_ALLOW})
  list(REMOVE_DUPLICATES own_visible)

  set_property(GLOBAL APPEND PROPERTY TARNIX_MODULES ${name})
  set_property(GLOBAL PROPERTY TARNIX_MODULE_${name}_FOLDER ${arg_FOLDER})
  set(part_folders)
  foreach(part IN LISTS arg_PARTS)
    if(NOT IS_DIRECTORY ${arg_FOLDER}/${part})
      message(FATAL_ERROR "Module ${name} names the part ${part}, but ${arg_FOLDER}/${part} does not exist")
    endif()
    list(APPEND part_folders ${arg_FOLDER}/${part})
  endforeach()
  set_property(GLOBAL PROPERTY TARNIX_MODULE_${name}_PARTS ${part_folders})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${arg_FOLDER})
  string(REPLACE "/" "-" view ${rel})
  set_property(GLOBAL PROPERTY TARNIX_FOLDER_PARTS_${view} ${arg_PARTS})
  set_property(GLOBAL PROPERTY TARNIX_MODULE_${name}_VISIBLE ${visible})
  set_property(GLOBAL PROPERTY TARNIX_MODULE_${name}_OWN_VISIBLE ${own_visible})
  if(arg_GUI)
    set(kind GUI)
  elseif(arg_SDK)
    set(kind SDK)
  else()
    set(kind CORE)
  endif()
  set_property(GLOBAL PROPERTY TARNIX_MODULE_${name}_KIND ${kind})
  set_property(GLOBAL PROPERTY TARNIX_MODULE_${name}_DEPENDS ${arg_DEPENDS})

  set(links)
  foreach(module IN LISTS own_visible)
    tarnix_module_folder(folder ${module})
    tarnix_link_target(folder ${folder})
    list(APPEND links "${module}=${folder}")
  endforeach()
  tarnix_link_folder(${name} ${links})

  # New files in the folder, also those other branches add, are picked up on the next build.
  file(GLOB sources CONFIGURE_DEPENDS ${arg_FOLDER}/*.cpp)
  foreach(folder IN LISTS part_folders)
    file(GLOB part_sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    list(APPEND sources ${part_sources})
  endforeach()
  set(target tarnix-${name})
  if(sources)
    add_library(${target} OBJECT ${sources})
    target_include_directories(${target} PRIVATE ${TARNIX_MODULE_INCLUDE_ROOT}/${name})
    if(arg_GUI)
      tarnix_find_gui()
      target_link_libraries(${target} PUBLIC tarnix-gui-deps)
      tarnix_reuse_pch(${target} tarnix-pch-gui)
    else()
      target_link_libraries(${target} PUBLIC tarnix-core-deps)
      tarnix_reuse_pch(${target} tarnix-pch-core)
    endif()
    tarnix_warnings(${target})
    tarnix_unity(${target})
  else()
    add_library(${target} INTERFACE)
    if(arg_GUI)
      target_link_libraries(${target} INTERFACE tarnix-gui-deps)
    else()
      target_link_libraries(${target} INTERFACE tarnix-core-deps)
    endif()
  endif()
  # Build order and usage requirements of the modules below; their include folders are not
  # passed on, this module's own folder already links what it may see.
  foreach(dep IN LISTS arg_DEPENDS)
    if(sources)
      add_dependencies(${target} tarnix-${dep})
    endif()
  endforeach()
endfunction()

# Object files of the declared modules of one kind (CORE, GUI or SDK) that have sources.
function(tarnix_module_objects out kind)
  get_property(modules GLOBAL PROPERTY TARNIX_MODULES)
  set(objects)
  foreach(module IN LISTS modules)
    get_property(module_kind GLOBAL PROPERTY TARNIX_MODULE_${module}_KIND)
    get_target_property(type tarnix-${module} TYPE)
    if(type STREQUAL "OBJECT_LIBRARY" AND module_kind STREQUAL kind)
      list(APPEND objects $<TARGET_OBJECTS:tarnix-${module}>)
    endif()
  endforeach()
  set(${out} ${objects} PARENT_SCOPE)
endfunction()

# A folder linking the given modules, for a program that sits above them (fuzz targets,
# benchmarks); returns its path.
function(tarnix_program_includes out folder)
  set(links)
  foreach(module IN LISTS ARGN)
    tarnix_module_folder(folder_of ${module})
    tarnix_link_target(folder_of ${folder_of})
    list(APPEND links "${module}=${folder_of}")
  endforeach()
  tarnix_link_folder(${folder} ${links})
  set(${out} ${TARNIX_MODULE_INCLUDE_ROOT}/${folder} PARENT_SCOPE)
endfunction()

# The folder of a module's tests: its source folder's place under src/ (or the tree's root)
# mirrored under tests/, so src/vro/ops has its tests in tests/vro/ops; sdk keeps tests/sdk.
function(tarnix_module_test_folder out name)
  get_property(folder GLOBAL PROPERTY TARNIX_MODULE_${name}_FOLDER)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${folder})
  if(NOT folder OR rel MATCHES "^\\.\\.")
    set(rel ${name})
  endif()
  set(${out} ${CMAKE_SOURCE_DIR}/tests/${rel} PARENT_SCOPE)
endfunction()

# The include folders of the test program of module name: the modules that module's own sources
# see, then tests/common and the test helpers of those same modules.
function(tarnix_test_includes out name)
  get_property(own GLOBAL PROPERTY TARNIX_MODULE_${name}_OWN_VISIBLE)
  set(links "common=${CMAKE_SOURCE_DIR}/tests/common")
  foreach(module IN LISTS own)
    tarnix_module_test_folder(test_folder ${module})
    if(IS_DIRECTORY ${test_folder})
      tarnix_link_target(test_folder ${test_folder})
      list(APPEND links "${module}=${test_folder}")
    endif()
  endforeach()
  tarnix_link_folder(${name}-tests ${links})
  set(${out} ${TARNIX_MODULE_INCLUDE_ROOT}/${name} ${TARNIX_MODULE_INCLUDE_ROOT}/${name}-tests
      PARENT_SCOPE)
endfunction()

# Precompiled headers. One origin target per kind of code compiles each header set once; every
# target of that kind reuses it. A reused header is only valid with the same compile flags, so:
#   - tarnix-pch-core: the module libraries (position-independent, as the shared core);
#   - tarnix-pch-program: test, fuzz and benchmark programs (the compiler's default for
#     programs: executables and this origin are compiled without position-independence flags);
#   - tarnix-pch-gui: the GUI modules, made once the first of them has sources.
option(TARNIX_PCH "Compile with precompiled headers" ON)

# The toolkit headers nearly every source of the core includes through VCMString.h and
# VCMTimestamp.h.
set(TARNIX_PCH_CORE_HEADERS <wx/string.h> <wx/filename.h> <wx/datetime.h>)

function(tarnix_pch_origin target deps)
  if(NOT TARNIX_PCH)
    return()
  endif()
  # An object library needs a source of its own beside the header it precompiles.
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "// Compiled only to make the precompiled header.\n")
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${unit})
  target_link_libraries(${target} PRIVATE ${deps})
  target_precompile_headers(${target} PRIVATE ${ARGN})
  tarnix_warnings(${target})
endfunction()

function(tarnix_reuse_pch target origin)
  if(TARNIX_PCH)
    target_precompile_headers(${target} REUSE_FROM ${origin})
  endif()
endfunction()

# Programs (tests, fuzz targets, benchmarks) are compiled as the compiler compiles programs by
# default, which is what their precompiled header was made with.
# They are also linked as fixed-address executables: a position-independent test program of the
# sanitized build carries millions of relative relocations (the sanitizers' tables of every
# check and global), and applying them wrote to every data page at each start, which the suite
# pays once per test case.
function(tarnix_program target origin)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
  tarnix_program_flags(${target})
  tarnix_reuse_pch(${target} ${origin})
endfunction()

# In the sanitized debug build the programs' own code (test bodies, fuzz and benchmark
# drivers) is compiled without optimisation: the library code they exercise keeps -O1 and
# every sanitizer, and optimising the programs' long test bodies took more than half of the
# whole build. A precompiled header that programs reuse must be made with the same flags.
function(tarnix_program_flags target)
  if(TARNIX_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# Unity builds: the sources of one module compiled in batches of eight, which saves parsing the
# same headers and generating the same inline code again for every file: the module libraries
# of the sanitized build compile in about three quarters of the time. A file whose file-local
# names clash with those of another file of its batch is compiled alone (TARNIX_UNITY_ALONE in
# src/CMakeLists.txt). GCC's warning about a type that holds a type of an anonymous namespace
# stays on here: a source that trips it in a batch is compiled alone.
option(TARNIX_UNITY "Compile the module libraries as unity builds" ON)

# Compiles target's sources in batches of size when enabled. GCC's warning about types of an
# anonymous namespace in a base or member is meant for headers, and in a batch every file but
# the first counts as one.
function(tarnix_batches target enabled size)
  if(enabled)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

function(tarnix_unity target)
  if(TARNIX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# The test programs are compiled in batches of their files by default. Most of a test file's
# compile time goes to the inline code of the fixtures, records and test framework it uses,
# which every file compiled alone generates again; eight files of one batch share it, and a
# batch compiles in about a third of the time of its files one by one. A batch is one
# translation unit: a file whose helpers share a name with those of another file of its batch,
# or whose file-wide using directives make such names ambiguous, is compiled alone
# (TARNIX_TEST_UNITY_ALONE in tests/CMakeLists.txt).
option(TARNIX_TEST_UNITY "Compile the test programs in batches of their files" ON)
set(TARNIX_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together in one batch")

function(tarnix_test_unity target)
  tarnix_batches(${target} "${TARNIX_TEST_UNITY}" ${TARNIX_TEST_UNITY_BATCH})
endfunction()

# The toolkit's GUI libraries, looked up only once a GUI module has sources: the core and the
# programs of the core need the toolkit's base alone.
function(tarnix_find_gui)
  get_property(found GLOBAL PROPERTY TARNIX_GUI_FOUND)
  if(found)
    return()
  endif()
  set_property(GLOBAL PROPERTY TARNIX_GUI_FOUND ON)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS aui html stc richtext propgrid xrc adv core xml base)
  target_include_directories(tarnix-gui-deps SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(tarnix-gui-deps INTERFACE ${wxWidgets_DEFINITIONS})
  target_link_libraries(tarnix-gui-deps INTERFACE ${wxWidgets_LIBRARIES})
  tarnix_pch_origin(tarnix-pch-gui tarnix-gui-deps ${TARNIX_PCH_CORE_HEADERS} <wx/wx.h>)
endfunction()
