# The manual pages, installed compressed as Debian keeps them (man reads either): keystrike.1
# with the program, keystrike-paper.1 with the printing module.
include(GNUInstallDirs)
function(ks_manual_page page component)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${page}.gz
                     COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/${page} > ${CMAKE_BINARY_DIR}/${page}.gz
                     DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page} VERBATIM)
  string(REPLACE "." "_" target ${page})
  add_custom_target(manual_${target} ALL DEPENDS ${CMAKE_BINARY_DIR}/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
ks_manual_page(keystrike.1 keystrike)
ks_manual_page(keystrike-paper.1 paper)
