# The project's configuration for cpack (CPACK_PROJECT_CONFIG_FILE), read
# when cpack starts, after CPackConfig.cmake.
# Every time in the package is SOURCE_DATE_EPOCH; without one from the
# caller, the newest changelog entry's, as dpkg-buildpackage takes it from
# debian/changelog. dpkg-deb reads it too.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_NAMESWAP_RELEASE_EPOCH})
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  # Without dpkg-shlibdeps (dpkg-dev) CPack would make a package with no
  # Depends at all, and say so only in passing.
  execute_process(COMMAND dpkg-shlibdeps --version OUTPUT_QUIET ERROR_QUIET
                  RESULT_VARIABLE shlibdeps)
  if(NOT shlibdeps EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps is not found: it computes the package's dependencies. "
                        "Install dpkg-dev (apt-get install dpkg-dev) and run cpack again.")
  endif()
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack_pre_build.cmake)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack_post_build.cmake)
endif()
