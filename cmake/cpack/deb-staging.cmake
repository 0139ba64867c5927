# Run by cpack on the staged files of each package before it is made: the .deb alone carries
# the lintian overrides, which mean nothing outside a Debian system. (file(INSTALL) would put
# them under DESTDIR, which the staging sets.)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(lintian "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian")
  set(overrides "${lintian}/overrides")
  file(MAKE_DIRECTORY "${overrides}")
  file(CHMOD "${lintian}" "${overrides}" PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(COPY_FILE "${CPACK_QUORVANE_LINTIAN_OVERRIDES}" "${overrides}/${CPACK_PACKAGE_NAME}")
  file(CHMOD "${overrides}/${CPACK_PACKAGE_NAME}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
