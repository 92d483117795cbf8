# What `make install` puts under PREFIX (and a Debian package under /usr):
# the programs in bin/, the documents in share/doc/zchess/ with the examples
# beside them, the manual pages in share/man/. Every file is also written to
# the list that `make uninstall` removes, so the two cannot drift apart.
include(GNUInstallDirs)
set(ZC_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zchess)
set(ZC_INSTALLED "")

# The programs the project builds. A tool added later is installed, with its
# manual page docs/man/<name>.<section>, by adding its name here; a name whose
# target is not built (yet) is skipped.
set(ZC_PROGRAMS zchess zchess-perft zchess-pgn zchess-league zchess-notice)

find_program(ZC_GZIP gzip REQUIRED)

# A manual page gets the project version in its title line and is compressed
# as Debian's policy wants (man reads the .gz pages directly).
function(zc_install_manpage page)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${name})
  set(rendered ${CMAKE_BINARY_DIR}/man/${name})
  configure_file(${page} ${rendered} @ONLY)
  add_custom_command(OUTPUT ${rendered}.gz
    COMMAND ${ZC_GZIP} -9 -n -c ${rendered} > ${rendered}.gz
    DEPENDS ${rendered} VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${rendered}.gz)
  install(FILES ${rendered}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  set(ZC_INSTALLED ${ZC_INSTALLED} ${CMAKE_INSTALL_MANDIR}/man${section}/${name}.gz PARENT_SCOPE)
endfunction()

# The programs are installed stripped (a few hundred KB instead of megabytes
# of debugging information), by `make install` and `cmake --install` alike,
# and without the compiler's .comment section, as Debian's own packages are;
# the build tree keeps its symbols for debuggers and the sanitizers' reports.
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")

foreach(program ${ZC_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" COMMAND_ERROR_IS_FATAL ANY)")
    list(APPEND ZC_INSTALLED ${CMAKE_INSTALL_BINDIR}/${program})
    file(GLOB pages ${CMAKE_SOURCE_DIR}/docs/man/${program}.[1-9])
    if(NOT pages)
      message(FATAL_ERROR "${program} is installed but docs/man/ has no manual page for it")
    endif()
    foreach(page ${pages})
      zc_install_manpage(${page})
    endforeach()
  endif()
endforeach()

file(GLOB docs ${CMAKE_SOURCE_DIR}/docs/*.md)
foreach(doc ${CMAKE_SOURCE_DIR}/README.md ${docs} ${CMAKE_SOURCE_DIR}/packaging/copyright)
  get_filename_component(name ${doc} NAME)
  install(FILES ${doc} DESTINATION ${ZC_DOCDIR})
  list(APPEND ZC_INSTALLED ${ZC_DOCDIR}/${name})
endforeach()

file(GLOB examples ${CMAKE_SOURCE_DIR}/docs/examples/*)
foreach(example ${examples})
  get_filename_component(name ${example} NAME)
  if(name MATCHES "\\.sh$")
    install(PROGRAMS ${example} DESTINATION ${ZC_DOCDIR}/examples)
  else()
    install(FILES ${example} DESTINATION ${ZC_DOCDIR}/examples)
  endif()
  list(APPEND ZC_INSTALLED ${ZC_DOCDIR}/examples/${name})
endforeach()

# A Debian package also carries its changelog, made from the project version,
# and lintian's overrides for what the package means to keep.
if(ZC_DEBIAN_PACKAGE)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME zchess)
  list(APPEND ZC_INSTALLED ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides/zchess)
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${ZC_GZIP} -9 -n -c ${changelog} > ${changelog}.gz
    DEPENDS ${changelog} VERBATIM)
  add_custom_target(deb_changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${ZC_DOCDIR})
  list(APPEND ZC_INSTALLED ${ZC_DOCDIR}/changelog.gz)
endif()

# The project's own folders, removed by `make uninstall` once they are empty.
set(ZC_OWN_DIRS ${ZC_DOCDIR}/examples ${ZC_DOCDIR})
list(JOIN ZC_INSTALLED "\n" ZC_INSTALLED_LINES)
file(WRITE ${CMAKE_BINARY_DIR}/install_files.txt "${ZC_INSTALLED_LINES}\n")
configure_file(${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake.in ${CMAKE_BINARY_DIR}/uninstall.cmake @ONLY)
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/uninstall.cmake
  COMMENT "Removing what the install put under \$DESTDIR${CMAKE_INSTALL_PREFIX}")
