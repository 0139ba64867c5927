# What the .deb and the .tar.gz hold beside bin/quorvane-upgrade: the manual page, the README,
# the changelog, the examples and the notices, as Debian lays them out; and what the .deb says
# of itself.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/linked-libraries.cmake)

# Compressed as Debian does (gzip -9n: no name, no time), so that the bytes depend on the text
# alone; Debian compresses every document of more than a few kilobytes.
function(quorvane_install_compressed source name destination)
  set(compressed ${CMAKE_BINARY_DIR}/linux-package/${name}.gz)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/linux-package)
  execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${compressed} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

set(QUORVANE_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
file(STRINGS ${QUORVANE_CHANGELOG} latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^quorvane-upgrade \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog has no entry for version ${PROJECT_VERSION} on top")
endif()

quorvane_install_compressed(${PROJECT_SOURCE_DIR}/doc/quorvane-upgrade.1 quorvane-upgrade.1
  ${CMAKE_INSTALL_MANDIR}/man1)
quorvane_install_compressed(${QUORVANE_CHANGELOG} changelog ${CMAKE_INSTALL_DOCDIR})
quorvane_install_compressed(${PROJECT_SOURCE_DIR}/README.md README.md ${CMAKE_INSTALL_DOCDIR})
# Where Debian keeps a package's examples.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The machine-readable copyright file: the project's licence and, in full, the notices of the
# libraries linked into the binary. Those notices are also installed one file each, with the
# licences they name.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Permission is hereby granted.*" licence "${licence}")
quorvane_as_field_lines("${licence}" QUORVANE_LICENCE_TEXT)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
  ${CMAKE_BINARY_DIR}/linux-package/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/linux-package/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(notice IN LISTS QUORVANE_LINKED_NOTICES)
  string(REGEX MATCH "^([^=]+)=(.+)$" notice "${notice}")
  install(FILES ${CMAKE_MATCH_2} DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses RENAME ${CMAKE_MATCH_1})
endforeach()
install(FILES /usr/share/common-licenses/LGPL-2.1 /usr/share/common-licenses/GPL-3
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
quorvane-upgrade turns the data file of a Quorvane 1.2 installation,
QUORVANE.CHP, into the version 1.4 layout that Quorvane 1.4 reads. Run in
the folder of the data file, or given the folder, it checks that the
upgrade can go ahead, keeps the version 1.2 file whole as QUORVANE.OLD,
writes the new QUORVANE.CHP stamped with the day of the upgrade, and says
so. The new file keeps the old one's owner, group, permission bits, ACL and
extended attributes; a failure after the rename is undone.

Its --check option changes nothing and says, with a stable line and
exit status, whether a folder is ready, already upgraded or blocked,
for scripts and configuration management across many installations.

The program is linked statically and needs no other package.]])
set(CPACK_QUORVANE_BUILT_USING "${QUORVANE_BUILT_USING}")
set(CPACK_QUORVANE_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack/deb-staging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack/deb-built-using.cmake)
set(CPACK_GENERATOR TGZ DEB)
