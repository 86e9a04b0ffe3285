# The Debian package: `cpack -G DEB` in the build folder gives keystrike_VERSION_ARCH.deb with
# the binary, the manual page and the guides, depending on exactly the libraries the binary
# links (worked out by dpkg-shlibdeps).
include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/getting-started.md
              ${CMAKE_SOURCE_DIR}/docs/hardware-checklist.md ${CMAKE_SOURCE_DIR}/docs/locked-files.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keystrike)
set(CPACK_PACKAGE_VENDOR "Keystrike")
set(CPACK_PACKAGE_CONTACT "Keystrike developers <keystrike@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns a printer into a typewriter")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "turns a printer into a typewriter\n"
    " You type, and the text goes straight to a dot-matrix, daisy-wheel or any raw\n"
    " printer on a parallel, USB, serial or network port: a line at a time, edited\n"
    " on screen while the print head follows the cursor, or every key at once.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
