# The Debian package: `cpack` (or `cpack -G DEB`) in a build directory makes
# nameswap_<version>_<arch>.deb from the install rules (the binary, the man
# page, the changelog and the copyright file). Its dependencies are read off
# the binary by dpkg-shlibdeps. Two builds of one commit give the same bytes
# (cmake/cpack_config.cmake, cpack_pre_build.cmake, cpack_post_build.cmake):
# every time is SOURCE_DATE_EPOCH, or the newest changelog entry's without
# it; directories are 0755 whatever the umask.
#
# The release tarball: the target dist (and package_source, the name the
# README gives) writes nameswap-<version>.tar.gz into the build directory:
# the committed files under nameswap-<version>/ (cmake/source_tarball.sh),
# with GNU tar rather than CPack's source generator, which can neither sort
# the entries nor set their modes.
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
set(CPACK_GENERATOR DEB)

# CPack's own source package is not offered, as it would be a different
# tarball from the release's. include(CPack) always writes its configuration;
# written as CPackSourceConfig.cmake in the build folder it would make the
# generators' own package_source target, CPack's tarball: so it is written
# under CMakeFiles/, and package_source is the release tarball's.
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CMakeFiles/CPackSourceConfig.cmake)

# What cpack_config.cmake needs when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_config.cmake)
set(CPACK_NAMESWAP_RELEASE_EPOCH ${NAMESWAP_RELEASE_EPOCH})
include(CPack)

# One left by a configure of an earlier version would still claim the name.
file(REMOVE ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)
add_custom_target(dist
  COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/source_tarball.sh ${PROJECT_SOURCE_DIR}
          ${PROJECT_BINARY_DIR} nameswap-${PROJECT_VERSION} ${NAMESWAP_RELEASE_EPOCH}
  COMMENT "The release tarball, nameswap-${PROJECT_VERSION}.tar.gz"
  VERBATIM)
add_custom_target(package_source DEPENDS dist)
