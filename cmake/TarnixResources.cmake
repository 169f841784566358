# Read-only resources of the program (message table, resource archive, report support files).
# The program finds them in share/tarnix beside its bin folder; the build tree gets the same
# layout, so test and fuzz programs one level below the build folder find them the same way.

set(TARNIX_RESOURCE_SOURCE_DIR ${CMAKE_SOURCE_DIR}/resources)
set(TARNIX_RESOURCE_STAGE_DIR ${CMAKE_BINARY_DIR}/share/tarnix)

file(GLOB tarnix_resource_files LIST_DIRECTORIES false CONFIGURE_DEPENDS
     ${TARNIX_RESOURCE_SOURCE_DIR}/*)

# The GUI's archives, one per theme: the message table and everything under resources/gui
# (XRC layouts, HTML pages, SVG images, the help book), with the theme's own files from
# resources/gui-<theme> laid over them. Member names are relative to the archive's top folder.
set(tarnix_gui_dir ${TARNIX_RESOURCE_SOURCE_DIR}/gui)
file(GLOB_RECURSE tarnix_gui_files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${tarnix_gui_dir}/*)
set(tarnix_gui_members)
foreach(file IN LISTS tarnix_gui_files)
  file(RELATIVE_PATH member ${tarnix_gui_dir} ${file})
  list(APPEND tarnix_gui_members ${member})
endforeach()

set(tarnix_archives)
foreach(theme classic light dark)
  set(archive ${TARNIX_RESOURCE_STAGE_DIR}/tarnix-en-${theme}.prz)
  set(pack_dir ${CMAKE_BINARY_DIR}/resource-pack/${theme})
  set(theme_dir ${TARNIX_RESOURCE_SOURCE_DIR}/gui-${theme})
  file(GLOB_RECURSE theme_files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${theme_dir}/*)
  set(theme_copy)
  if(theme_files)
    set(theme_copy COMMAND ${CMAKE_COMMAND} -E copy_directory ${theme_dir} ${pack_dir})
  endif()
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${pack_dir} ${archive}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pack_dir} ${TARNIX_RESOURCE_STAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${tarnix_gui_dir} ${pack_dir}
    ${theme_copy}
    COMMAND ${CMAKE_COMMAND} -E copy ${TARNIX_RESOURCE_SOURCE_DIR}/client-msgs.xml ${pack_dir}
    COMMAND ${CMAKE_COMMAND} -E chdir ${pack_dir}
            ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip client-msgs.xml
            ${tarnix_gui_members}
    DEPENDS ${TARNIX_RESOURCE_SOURCE_DIR}/client-msgs.xml ${tarnix_gui_files} ${theme_files}
    COMMENT "Packing resource archive tarnix-en-${theme}.prz")
  list(APPEND tarnix_archives ${archive})
endforeach()

# The message catalog: the program's own texts (xgettext over the GUI sources) and every
# label of the layouts (wxrc -g), each its own English translation (msgen), checked and
# compiled by msgfmt -c.
find_program(TARNIX_XGETTEXT xgettext)
find_program(TARNIX_MSGEN msgen)
find_program(TARNIX_MSGFMT msgfmt)
find_program(TARNIX_WXRC NAMES wxrc wxrc-3.2)
set(tarnix_catalog)
if(TARNIX_XGETTEXT AND TARNIX_MSGEN AND TARNIX_MSGFMT AND TARNIX_WXRC)
  # The foundation's parts (src/vwx/<part>) and the GUI side of the connection.
  get_property(tarnix_catalog_folders GLOBAL PROPERTY TARNIX_MODULE_vwx_PARTS)
  list(TRANSFORM tarnix_catalog_folders APPEND /*.cpp)
  file(GLOB tarnix_catalog_sources CONFIGURE_DEPENDS ${tarnix_catalog_folders}
       ${CMAKE_SOURCE_DIR}/src/vrm/gui/*.cpp)
  file(GLOB tarnix_xrc_files CONFIGURE_DEPENDS ${tarnix_gui_dir}/*.xrc)
  set(catalog_dir ${CMAKE_BINARY_DIR}/catalog)
  set(tarnix_catalog ${TARNIX_RESOURCE_STAGE_DIR}/tarnix-en.mo)
  add_custom_command(OUTPUT ${tarnix_catalog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${catalog_dir} ${TARNIX_RESOURCE_STAGE_DIR}
    COMMAND ${TARNIX_WXRC} -g -o ${catalog_dir}/xrc-strings.cpp ${tarnix_xrc_files}
    COMMAND ${TARNIX_XGETTEXT} --from-code=UTF-8 -C -k_ -kwxTRANSLATE -kwxPLURAL:1,2
            --no-location --package-name=Tarnix -o ${catalog_dir}/tarnix.pot
            ${catalog_dir}/xrc-strings.cpp ${tarnix_catalog_sources}
    COMMAND sed -i s/charset=CHARSET/charset=UTF-8/ ${catalog_dir}/tarnix.pot
    COMMAND ${TARNIX_MSGEN} --no-location -o ${catalog_dir}/tarnix-en.po ${catalog_dir}/tarnix.pot
    COMMAND ${TARNIX_MSGFMT} -c -o ${tarnix_catalog} ${catalog_dir}/tarnix-en.po
    DEPENDS ${tarnix_xrc_files} ${tarnix_catalog_sources}
    COMMENT "Compiling message catalog tarnix-en.mo")
endif()

set(tarnix_staged)
foreach(file IN LISTS tarnix_resource_files)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${TARNIX_RESOURCE_STAGE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNIX_RESOURCE_STAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${TARNIX_RESOURCE_STAGE_DIR}/${name}
    DEPENDS ${file}
    COMMENT "Staging resource ${name}")
  list(APPEND tarnix_staged ${TARNIX_RESOURCE_STAGE_DIR}/${name})
endforeach()

add_custom_target(tarnix-resources ALL DEPENDS ${tarnix_staged} ${tarnix_archives} ${tarnix_catalog})
add_dependencies(tarnix-core tarnix-resources)

install(FILES ${tarnix_staged} ${tarnix_archives} ${tarnix_catalog} DESTINATION share/tarnix)

# The XML tests walk libxml2 trees and the XML fuzz target feeds libxml2 documents; they need
# the library's headers, which the core library keeps private.
foreach(target test_vcm test_vfh fuzz_xml)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE LibXml2::LibXml2)
  endif()
endforeach()
