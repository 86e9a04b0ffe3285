# The Debian packages (`cpack -G DEB` in the build folder), one for each install component:
#   keystrike        the program, KS.COM, the manual and the guides: it links ncurses and
#                    libc only, and recommends
#   keystrike-paper  the printing module (paper: and cups: targets), the keystrike-paper tool
#                    and its manual: cairo, poppler and CUPS come with it. It depends on
#                    keystrike of exactly its version, since the module fits one binary only.
# Their dependencies on libraries are worked out by dpkg-shlibdeps from what each one links.
include(GNUInstallDirs)

set(KS_PACKAGE_MAINTAINER "Keystrike maintainers <maintainers@users.noreply.c-seed-77ecb82d.example>"
    CACHE STRING "The Maintainer of the Debian packages: a name and a mail address")
set(KS_PACKAGE_COPYRIGHT "2026 Keystrike maintainers" CACHE STRING "The packages' copyright line")
set(KS_PACKAGE_LICENSE "other" CACHE STRING "The licence's short name in the packages' copyright file")
set(KS_PACKAGE_LICENSE_TEXT "The authors have not published Keystrike under a licence yet; all rights are reserved."
    CACHE STRING "The licence's text in the packages' copyright file (one paragraph)")

# The changelog's newest entry names the version being packaged.
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog KS_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT KS_CHANGELOG_TOP MATCHES "^keystrike \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog: its first entry is not version ${PROJECT_VERSION}: ${KS_CHANGELOG_TOP}")
endif()

# Each package's copyright file and changelog (compressed, as Debian keeps them).
set(KS_DEB_DIR ${CMAKE_BINARY_DIR}/debian)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright.in ${KS_DEB_DIR}/copyright @ONLY)
add_custom_command(OUTPUT ${KS_DEB_DIR}/changelog.gz
                   COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/cmake/debian/changelog > ${KS_DEB_DIR}/changelog.gz
                   DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog VERBATIM)
add_custom_target(keystrike_changelog ALL DEPENDS ${KS_DEB_DIR}/changelog.gz)
foreach(component keystrike paper)
  set(package keystrike)
  if(component STREQUAL paper)
    set(package keystrike-paper)
  endif()
  install(FILES ${KS_DEB_DIR}/copyright ${KS_DEB_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/getting-started.md
              ${CMAKE_SOURCE_DIR}/docs/hardware-checklist.md ${CMAKE_SOURCE_DIR}/docs/locked-files.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT keystrike)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keystrike)
set(CPACK_PACKAGE_VENDOR "Keystrike")
set(CPACK_PACKAGE_CONTACT "${KS_PACKAGE_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL keystrike paper)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

# The first line of a description is the synopsis; the rest says more without repeating it
# (CPack leads each line with a blank and turns an empty one into " ."). One string each: a
# list of several strings would be joined with ";".
set(CPACK_DEBIAN_KEYSTRIKE_PACKAGE_NAME keystrike)
string(CONCAT CPACK_DEBIAN_KEYSTRIKE_DESCRIPTION
  "turns a printer into a typewriter\n"
  "You type, and the text goes straight to a dot-matrix, daisy-wheel or any raw\n"
  "printer on a parallel, USB, serial or network port: a line at a time, edited\n"
  "on screen while the print head follows the cursor, or every key at once.\n"
  "\n"
  "The package also holds KS.COM, the same program for DOS machines and DOSBox.\n"
  "Printing onto emulated paper (PDF) and onto page printers through CUPS comes\n"
  "with keystrike-paper.")
set(CPACK_DEBIAN_KEYSTRIKE_PACKAGE_RECOMMENDS keystrike-paper)

set(CPACK_DEBIAN_PAPER_PACKAGE_NAME keystrike-paper)
string(CONCAT CPACK_DEBIAN_PAPER_DESCRIPTION
  "paper and page printers for the keystrike typewriter\n"
  "The printing module of keystrike: its paper: targets draw the pages a\n"
  "dot-matrix or daisy-wheel printer would make, as PDF, PNG or text, and its\n"
  "cups: targets print each finished page on an inkjet or laser printer of the\n"
  "CUPS print service.\n"
  "\n"
  "The keystrike-paper tool turns any printer file into PDF, PNG or text, over a\n"
  "PDF form if wanted, and shows a page live while it is typed.")
set(CPACK_DEBIAN_PAPER_PACKAGE_DEPENDS "keystrike (= ${PROJECT_VERSION})")
# The typefaces of ESC k; without them those are drawn in DejaVu Sans Mono.
set(CPACK_DEBIAN_PAPER_PACKAGE_RECOMMENDS "fonts-urw-base35, fonts-ocr-a")
include(CPack)
