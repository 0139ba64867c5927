# Included by cpack before each generator runs. The packages' timestamps are those of the last
# commit, unless the caller gives them (SOURCE_DATE_EPOCH, as Debian's tools do): so a package
# built again from the same commit, in any folder and at any time, has the same bytes. CPack's
# archives and dpkg-deb take their file times from this variable.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_QUORVANE_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  else()
    message(WARNING "No commit to date the packages by (git log failed in ${CPACK_QUORVANE_SOURCE_DIR}): "
      "their timestamps are today's; set SOURCE_DATE_EPOCH for reproducible packages")
  endif()
endif()
# A .zip keeps its times as local time, as DOS did: in UTC, they are the same from every build.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(ENV{TZ} UTC)
endif()
