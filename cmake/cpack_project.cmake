# Read by cpack for the Debian package, after CPackConfig.cmake; and once
# more before it is packed (CPACK_PRE_BUILD_SCRIPTS) and after
# (CPACK_POST_BUILD_SCRIPTS, with CPACK_PACKAGE_FILES set).
#
# CPack stages the install tree and writes the control file, but the .deb it
# packs depends on the builder: the size it declares counts each staged
# folder's own size (4096 bytes on ext4, 60-80 on tmpfs), and its archive
# members carry the builder's umask. So the package is packed again from
# CPack's staged tree by dpkg-deb, which writes every member as Debian's
# own tools do (root owner, mode 0644, sorted, SOURCE_DATE_EPOCH), with the
# size computed from the files as dpkg-gencontrol computes it.

# Every folder of `tree`, itself included, 0755: what CMake and cpack make
# has the builder's umask.
function(nameswap_open_folders tree)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${tree}/*)
  foreach(path IN LISTS entries ITEMS ${tree})
    if(IS_DIRECTORY ${path} AND NOT IS_SYMLINK ${path})
      file(CHMOD ${path} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
           GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endfunction()

# Staged, not packed yet: the folders cpack made there itself (the prefix)
# have the builder's umask too.
if(DEFINED CPACK_TEMPORARY_DIRECTORY AND NOT DEFINED CPACK_PACKAGE_FILES)
  nameswap_open_folders(${CPACK_TEMPORARY_DIRECTORY})
  return()
endif()

# dpkg-gencontrol's Installed-Size, in KiB: each regular file or symbolic
# link its size rounded up to a KiB (a file under several names once), every
# other entry one KiB, the top folder included.
function(nameswap_installed_size tree out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${tree}/*)
  set(kib 1)
  foreach(path IN LISTS entries)
    if(IS_SYMLINK ${path})
      file(READ_SYMLINK ${path} target)
      string(LENGTH "${target}" bytes)
    elseif(IS_DIRECTORY ${path})
      math(EXPR kib "${kib} + 1")
      continue()
    else()
      file(SIZE ${path} bytes)
    endif()
    math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
  endforeach()
  set(${out} ${kib} PARENT_SCOPE)
endfunction()

if(DEFINED CPACK_PACKAGE_FILES)
  foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    set(staged ${CPACK_TEMPORARY_DIRECTORY})
    file(STRINGS ${staged}/control control)
    if(NOT control MATCHES "(^|;)Depends: ")
      file(REMOVE ${deb})
      message(FATAL_ERROR "the package's dependencies were not computed (dpkg-shlibdeps): "
                          "no package made")
    endif()
    set(root ${CPACK_TOPLEVEL_DIRECTORY}/dpkg-deb-root)
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root})
    file(GLOB tops LIST_DIRECTORIES true ${staged}/*)
    foreach(top IN LISTS tops)
      if(IS_DIRECTORY ${top})
        file(COPY ${top} DESTINATION ${root})
      endif()
    endforeach()
    nameswap_installed_size(${root} kib)
    file(MAKE_DIRECTORY ${root}/DEBIAN)
    file(READ ${staged}/control fields)
    string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${kib}" fields "${fields}")
    file(WRITE ${root}/DEBIAN/control "${fields}")
    file(COPY_FILE ${staged}/md5sums ${root}/DEBIAN/md5sums)
    foreach(member control md5sums)
      file(CHMOD ${root}/DEBIAN/${member} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
    nameswap_open_folders(${root})
    # Every entry dated as the package, whatever the staging left.
    execute_process(COMMAND find ${root} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not date the files of ${root}")
    endif()
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${root} ${deb}
                    OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE failed)
    if(failed)
      file(REMOVE ${deb})
      message(FATAL_ERROR "dpkg-deb could not pack ${deb}: ${said}")
    endif()
  endforeach()
  return()
endif()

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
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_FILE})
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_FILE})
endif()
