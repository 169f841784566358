# Read-only resources of the program (message table, resource archive, report support files).
# The program finds them in share/tarnix beside its bin folder; the build tree gets the same
# layout, so test and fuzz programs one level below the build folder find them the same way.

set(TARNIX_RESOURCE_SOURCE_DIR ${CMAKE_SOURCE_DIR}/resources)
set(TARNIX_RESOURCE_STAGE_DIR ${CMAKE_BINARY_DIR}/share/tarnix)

file(GLOB tarnix_resource_files CONFIGURE_DEPENDS ${TARNIX_RESOURCE_SOURCE_DIR}/*)

# The classic English archive marks a resource folder. Until the GUI's layouts and pages
# exist it carries the message table alone, which is read from its top folder.
set(tarnix_archive ${TARNIX_RESOURCE_STAGE_DIR}/tarnix-en-classic.prz)
set(tarnix_archive_members client-msgs.xml)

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

add_custom_command(OUTPUT ${tarnix_archive}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${tarnix_archive}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${tarnix_archive} --format=zip ${tarnix_archive_members}
  WORKING_DIRECTORY ${TARNIX_RESOURCE_SOURCE_DIR}
  DEPENDS ${TARNIX_RESOURCE_SOURCE_DIR}/client-msgs.xml
  COMMENT "Packing resource archive tarnix-en-classic.prz")

add_custom_target(tarnix-resources ALL DEPENDS ${tarnix_staged} ${tarnix_archive})
add_dependencies(tarnix-core tarnix-resources)

install(FILES ${tarnix_staged} ${tarnix_archive} DESTINATION share/tarnix)

# The XML tests walk libxml2 trees and the XML fuzz target feeds libxml2 documents; they need
# the library's headers, which the core library keeps private.
foreach(target test_vcm test_vfh fuzz_xml)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE LibXml2::LibXml2)
  endif()
endforeach()
