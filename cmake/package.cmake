# The Debian package (cpack -G DEB in a build configured by tools/deb.sh): the
# files of `make install` under /usr, with the shared libraries it needs
# (libncursesw6, libstdc++6 ...) declared by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zchess)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zephyr Chess")
set(CPACK_PACKAGE_CONTACT "Zephyr Chess developers <zchess@zephyrchess.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "correspondence chess door for bulletin-board systems")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Zephyr Chess is a native door for today's bulletin-board systems"
  "(Synchronet, ENiGMA, Mystic, Talisman, WWIV). Callers play chess against"
  "each other by correspondence, one move per visit, leave a message for"
  "their opponent and climb a ranking; the sysop can repair any game with a"
  "board editor. The board hands the caller over on standard input/output,"
  "on a socket or on a serial line, with a drop file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": that section wants its programs in /usr/games, and a door is
# a program the board runs from /usr/bin like any other.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE "")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
