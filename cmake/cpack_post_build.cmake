# Run by cpack once it has packed the Debian package (CPACK_POST_BUILD_SCRIPTS,
# with CPACK_PACKAGE_FILES set): the package is packed again.
#
# CPack stages the install tree and writes the control file, but the .deb it
# packs depends on the builder: the size it declares counts each staged
# folder's own size (4096 bytes on ext4, 60-80 on tmpfs), and its archive
# members carry the builder's umask. So the package is packed again from
# CPack's staged tree by dpkg-deb, which writes every member as Debian's
# own tools do (root owner, mode 0644, sorted, SOURCE_DATE_EPOCH), with the
# size computed from the files as dpkg-gencontrol computes it. A package
# whose dependencies were not computed is removed: none is left behind.
include(${CMAKE_CURRENT_LIST_DIR}/package_tree.cmake)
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
