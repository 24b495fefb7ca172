# What the package's scripts share: the staged tree's folders opened, and
# the size it declares.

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

# dpkg-gencontrol's Installed-Size, in KiB: each regular file or symbolic
# link its size rounded up to a KiB, every other entry one KiB, the top
# folder included. Every name is counted: the package holds no hard links,
# which dpkg-gencontrol would count once.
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

