# Run by cpack on each package it has made: CPack's .deb generator has no Built-Using field, so
# the .deb is opened, given the field (the static libraries' source packages) and made again
# with dpkg-deb, owned by root and dated by SOURCE_DATE_EPOCH like the rest.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${CPACK_TEMPORARY_DIRECTORY}/built-using")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${tree}/DEBIAN/control" control)
  if(NOT control MATCHES "\nDescription:")
    message(FATAL_ERROR "${package}: its control file has no Description field")
  endif()
  string(REPLACE "\nDescription:" "\nBuilt-Using: ${CPACK_QUORVANE_BUILT_USING}\nDescription:"
    control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
