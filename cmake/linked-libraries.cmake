# The libraries that the static release link takes in, found where this compiler finds them and
# known by the Debian packages that own them, so that neither the compiler's name nor its
# version decides where their notices are. Sets:
#   QUORVANE_LINKED_NOTICES  NAME=FILE for each library's copyright file, NAME being what it is
#                            installed as under licenses/
#   QUORVANE_BUILT_USING     the Debian source packages and versions, for Built-Using
#   QUORVANE_LINKED_NOTICES_TEXT  those notices as continuation lines of a machine-readable
#                            copyright file

# ARCHIVE=NAME: each archive the link uses, and the notice it comes under. libstdc++ and libgcc
# come from one source package and share one notice.
set(QUORVANE_LINKED_LIBRARIES
  libc.a=glibc libstdc++.a=gcc-runtime-libraries libgcc.a=gcc-runtime-libraries libacl.a=libacl)

# TEXT as the continuation lines of a field: each line indented by one space, an empty line
# written as " .".
function(quorvane_as_field_lines text result)
  string(REGEX REPLACE "[ \t\r]+\n" "\n" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+$" "" text "${text}")
  string(REGEX REPLACE "^\n+" "" text "${text}")
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  set(${result} " ${text}" PARENT_SCOPE)
endfunction()

set(QUORVANE_LINKED_NOTICES "")
set(QUORVANE_BUILT_USING "")
set(QUORVANE_LINKED_NOTICES_TEXT "")
foreach(entry IN LISTS QUORVANE_LINKED_LIBRARIES)
  string(REGEX MATCH "^([^=]+)=(.+)$" entry "${entry}")
  set(archive ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} finds no ${archive}, which the release binary links in")
  endif()
  file(REAL_PATH "${path}" path)
  execute_process(COMMAND dpkg-query --search "${path}"
    OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "No Debian package owns ${path}, so the notice of ${archive} cannot be found")
  endif()
  string(REGEX MATCH "^[^:, ]+" package "${owner}")
  execute_process(COMMAND dpkg-query --show
      "--showformat=\${source:Package} (= \${source:Version})" ${package}
    OUTPUT_VARIABLE source COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND QUORVANE_BUILT_USING "${source}")

  if(NOT QUORVANE_LINKED_NOTICES MATCHES "(^|;)${name}=")
    # Every Debian package has its copyright file here, if need be through a link to the
    # documentation of the package it comes with.
    set(notice /usr/share/doc/${package}/copyright)
    if(NOT EXISTS ${notice})
      message(FATAL_ERROR "${package}, which owns ${path}, has no ${notice}")
    endif()
    file(REAL_PATH ${notice} notice)
    list(APPEND QUORVANE_LINKED_NOTICES "${name}=${notice}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${notice})
    file(READ ${notice} text)
    quorvane_as_field_lines("${text}" text)
    string(APPEND QUORVANE_LINKED_NOTICES_TEXT
      " .\n ${name}: the copyright file of ${package}, built from ${source}:\n .\n${text}\n")
  endif()
endforeach()
list(REMOVE_DUPLICATES QUORVANE_BUILT_USING)
list(JOIN QUORVANE_BUILT_USING ", " QUORVANE_BUILT_USING)
string(REGEX REPLACE "\n$" "" QUORVANE_LINKED_NOTICES_TEXT "${QUORVANE_LINKED_NOTICES_TEXT}")
