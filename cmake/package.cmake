# The Debian package (scripts/package): what cmake/install.cmake installs, under /usr, with the
# dependencies that dpkg-shlibdeps finds from the programs' shared libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvantis-patcher)
set(CPACK_PACKAGE_VERSION ${KORVANTIS_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR Korvantis)
set(CPACK_PACKAGE_CONTACT "Korvantis <support@korvantis.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "patcher and launcher of the online game Korvantis")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "patcher and launcher of the online game Korvantis
 Brings an installed Korvantis game folder up to date from the game's patch
 server, shows the game's news, logs the account in and starts the game.
 patcher-cli does the same without a window, for terminals and scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.korvantis.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The game in the game folder is a Windows program, started through wine.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS wine)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
