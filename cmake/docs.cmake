# The manual pages and the compose table. keystrike_docs (tools/docs/) fills the parts of the
# documents that come from the program's own tables (the compositions of Ctrl+2, the Ctrl keys
# that are PC keys): the build installs what it makes, the test docs.generated fails when a
# committed document differs from it, and the target update_docs writes it into docs/.
# The manual pages are installed compressed, as Debian keeps them (man reads either).
include(GNUInstallDirs)
set(KS_GENERATED_DOCS ${CMAKE_SOURCE_DIR}/docs/keystrike.1 ${CMAKE_SOURCE_DIR}/docs/compose.md
    ${CMAKE_SOURCE_DIR}/docs/getting-started.md)
set(KS_DOCS_OUT ${CMAKE_BINARY_DIR}/docs)

if(TARGET ks_posix)
  add_executable(keystrike_docs ${CMAKE_SOURCE_DIR}/tools/docs/keystrike_docs.cpp)
  target_link_libraries(keystrike_docs PRIVATE ks_posix)
  set(KS_MADE_DOCS)
  foreach(doc ${KS_GENERATED_DOCS})
    get_filename_component(name ${doc} NAME)
    add_custom_command(OUTPUT ${KS_DOCS_OUT}/${name}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${KS_DOCS_OUT}
                       COMMAND keystrike_docs ${doc} ${KS_DOCS_OUT}/${name}
                       DEPENDS keystrike_docs ${doc} VERBATIM)
    list(APPEND KS_MADE_DOCS ${KS_DOCS_OUT}/${name})
  endforeach()
  add_custom_target(keystrike_documents ALL DEPENDS ${KS_MADE_DOCS})
  set(KS_UPDATE_COMMANDS)
  foreach(doc ${KS_GENERATED_DOCS})
    list(APPEND KS_UPDATE_COMMANDS COMMAND keystrike_docs ${doc} ${doc})
  endforeach()
  add_custom_target(update_docs ${KS_UPDATE_COMMANDS} VERBATIM)
  if(KS_TESTS)
    add_test(NAME docs.generated COMMAND keystrike_docs --check ${KS_GENERATED_DOCS})
  endif()
  install(FILES ${KS_DOCS_OUT}/compose.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT keystrike)
  set(KS_MANUAL_SOURCE ${KS_DOCS_OUT}/keystrike.1)
else()
  set(KS_MANUAL_SOURCE ${CMAKE_SOURCE_DIR}/docs/keystrike.1)
endif()

function(ks_manual_page source component)
  get_filename_component(page ${source} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${page}.gz
                     COMMAND gzip -9n -c ${source} > ${CMAKE_BINARY_DIR}/${page}.gz
                     DEPENDS ${source} VERBATIM)
  string(REPLACE "." "_" target ${page})
  add_custom_target(manual_${target} ALL DEPENDS ${CMAKE_BINARY_DIR}/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
ks_manual_page(${KS_MANUAL_SOURCE} keystrike)
ks_manual_page(${CMAKE_SOURCE_DIR}/docs/keystrike-paper.1 paper)
