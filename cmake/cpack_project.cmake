# Read by cpack for every package it makes, after CPackConfig.cmake (the
# Debian package) or CPackSourceConfig.cmake (the release tarball); and once
# more after the Debian package is made (CPACK_POST_BUILD_SCRIPTS, with
# CPACK_PACKAGE_FILES set).

# Installed into the staging tree, not packed yet: the folders cpack made
# there itself (the prefix) have the builder's umask too.
if(DEFINED CPACK_TEMPORARY_DIRECTORY AND NOT DEFINED CPACK_PACKAGE_FILES)
  file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
  foreach(path IN LISTS staged)
    if(IS_DIRECTORY ${path} AND NOT IS_SYMLINK ${path})
      file(CHMOD ${path} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
           GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
  return()
endif()

# The .deb is an ar archive whose member headers carry the modes of the
# files cpack wrote, so the builder's umask. Each becomes 100644, as
# dpkg-deb writes them; the 8-byte mode field is at offset 40 of each
# 60-byte header.
if(DEFINED CPACK_PACKAGE_FILES)
  set(mode_field ${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode)
  file(WRITE ${mode_field} "100644  ")
  foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    file(SIZE ${deb} end)
    set(at 8)  # after "!<arch>\n"
    while(at LESS end)
      file(READ ${deb} header OFFSET ${at} LIMIT 60)
      string(SUBSTRING "${header}" 48 10 size)
      string(STRIP "${size}" size)
      math(EXPR mode_at "${at} + 40")
      execute_process(COMMAND dd of=${deb} bs=1 seek=${mode_at} conv=notrunc status=none
                      INPUT_FILE ${mode_field} RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "could not set the modes in ${deb}")
      endif()
      math(EXPR at "${at} + 60 + ${size} + ${size} % 2")
    endwhile()
  endforeach()
  return()
endif()

# Every time in the package is SOURCE_DATE_EPOCH; without one from the
# caller, the newest changelog entry's, as dpkg-buildpackage takes it from
# debian/changelog.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_NAMESWAP_RELEASE_EPOCH})
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_FILE})
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_FILE})
endif()

# A path as a regular expression that matches it and nothing else.
function(nameswap_literal_regex path out)
  string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" escaped "${path}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# The release tarball holds the files git tracks, as `git archive` would,
# with the working tree's contents: everything else in the checkout (build
# folders, their objects and packages, anything untracked) is left out.
# Where there is no git (a tree unpacked from a tarball), what git would
# ignore is left out by name.
if(DEFINED CPACK_INSTALLED_DIRECTORIES)
  # The tree at the top of nameswap-<version>/, not under the package's /usr.
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(source ${CPACK_NAMESWAP_SOURCE_DIR})
  nameswap_literal_regex("${source}" top)
  set(ignored "^${top}/\\.git/" "^${top}/build[^/]*/" "^${top}/obj-[^/]*/")
  nameswap_literal_regex("${CPACK_NAMESWAP_BINARY_DIR}" binary)
  list(APPEND ignored "^${binary}/")
  find_program(NAMESWAP_GIT git)
  if(NAMESWAP_GIT AND EXISTS ${source}/.git)
    # Untracked and ignored alike, a folder that holds nothing tracked as
    # one entry.
    execute_process(COMMAND ${NAMESWAP_GIT} -c core.quotePath=false ls-files --others --directory
                    WORKING_DIRECTORY ${source} OUTPUT_VARIABLE untracked RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "git ls-files failed in ${source}")
    endif()
    string(REPLACE "\n" ";" untracked "${untracked}")
    foreach(path IN LISTS untracked)
      if(path STREQUAL "")
        continue()
      endif()
      nameswap_literal_regex("${path}" literal)
      if(path MATCHES "/$")
        list(APPEND ignored "^${top}/${literal}")
      else()
        list(APPEND ignored "^${top}/${literal}$")
      endif()
    endforeach()
  endif()
  set(CPACK_IGNORE_FILES ${ignored})
  # Made in the build folder (package_source): the tarball goes there, its
  # staging copy into CMake's own folder, so that nothing else is left in
  # sight. Elsewhere (cpack -B) both go where the caller said.
  if(CPACK_PACKAGE_DIRECTORY STREQUAL CPACK_NAMESWAP_BINARY_DIR)
    set(CPACK_OUTPUT_FILE_PREFIX ${CPACK_NAMESWAP_BINARY_DIR})
    set(CPACK_PACKAGE_DIRECTORY ${CPACK_NAMESWAP_BINARY_DIR}/CMakeFiles/package_source)
  endif()
endif()
