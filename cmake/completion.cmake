# The bash completion of keystrike and keystrike-paper: one script, installed under each
# command's name where bash-completion looks for it (its completionsdir, taken relative to the
# installation's prefix), each with its package. The test loads it as bash-completion does.
include(GNUInstallDirs)
set(KS_COMPLETION ${CMAKE_SOURCE_DIR}/src/machine/posix/completion/keystrike.bash)
set(KS_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(KS_BASH_COMPLETION_DIR bash-completion completionsdir)
  pkg_get_variable(KS_BASH_COMPLETION_PREFIX bash-completion prefix)
  if(KS_BASH_COMPLETION_DIR AND KS_BASH_COMPLETION_PREFIX)
    file(RELATIVE_PATH KS_COMPLETIONS_DIR ${KS_BASH_COMPLETION_PREFIX} ${KS_BASH_COMPLETION_DIR})
  endif()
endif()
install(FILES ${KS_COMPLETION} DESTINATION ${KS_COMPLETIONS_DIR} RENAME keystrike COMPONENT keystrike)
install(FILES ${KS_COMPLETION} DESTINATION ${KS_COMPLETIONS_DIR} RENAME keystrike-paper COMPONENT paper)
if(KS_TESTS)
  add_test(NAME completion.bash COMMAND bash ${CMAKE_SOURCE_DIR}/tests/completion/completion_test.sh ${KS_COMPLETION})
endif()
