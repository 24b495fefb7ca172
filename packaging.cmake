# The Debian package: `cpack -G DEB` in a build directory makes
# nameswap_<version>_<arch>.deb from the install rules (the binary, the man
# page, the changelog and the copyright file). Its dependencies are read off
# the binary by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME nameswap)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "nameswap developers <maintainers@nameswap.example>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY nameswap)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Draws a small form on the terminal, asks for two file names and swaps\nthem through TEMP1.TMP and TEMP2.TMP, never replacing an existing file.")
set(CPACK_STRIP_FILES ON)
include(CPack)
