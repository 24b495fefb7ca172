# Run by cpack once the install tree is staged, before it is packed
# (CPACK_PRE_BUILD_SCRIPTS): the folders cpack made there itself (the
# prefix) have the builder's umask; they get 0755.
include(${CMAKE_CURRENT_LIST_DIR}/package_tree.cmake)
nameswap_open_folders(${CPACK_TEMPORARY_DIRECTORY})
