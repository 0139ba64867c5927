# What the Windows .zip holds beside quorvane-upgrade.exe: a README written for Windows, the
# project's licence and the licences of the runtime that is linked into the .exe, all as Windows
# text (CR LF line ends).

# Where Debian's mingw-w64 packages keep those licences: the mingw-w64 runtime (its C runtime
# start-up and winpthreads) and the GCC runtime libraries with the GCC Runtime Library
# Exception, and the GPL that the exception is to.
set(QUORVANE_MINGW_RUNTIME_LICENCE /usr/share/doc/mingw-w64-x86-64-dev/copyright
  CACHE FILEPATH "Copyright and licence of the mingw-w64 runtime")
set(QUORVANE_GCC_RUNTIME_LICENCE /usr/share/doc/gcc-mingw-w64-base/copyright
  CACHE FILEPATH "Copyright and licence of libstdc++ and libgcc for mingw-w64")
set(QUORVANE_GPL3_TEXT /usr/share/common-licenses/GPL-3
  CACHE FILEPATH "The GNU General Public License, version 3")

include(${CMAKE_CURRENT_LIST_DIR}/crlf-text.cmake)

# Notepad before Windows 10 version 1903 reads a text without a byte order mark in the ANSI
# code page: a licence that is not plain ASCII (the names of its authors) gets UTF-8's mark, so
# that it reads as written. Installed into `licenses` as NAME.
function(quorvane_install_licence source name)
  file(READ ${source} text)
  string(ASCII 128 first_beyond_ascii)
  string(ASCII 255 last_byte)
  if(text MATCHES "[${first_beyond_ascii}-${last_byte}]")
    string(ASCII 239 187 191 utf8_mark)
    set(text "${utf8_mark}${text}")
  endif()
  set(marked ${CMAKE_BINARY_DIR}/licence-text/${name})
  file(WRITE ${marked} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  quorvane_install_crlf_text(${marked} ${name} licenses)
endfunction()

quorvane_install_crlf_text(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt README.txt . @ONLY)
# The batch file for many folders, beside the .exe it runs.
quorvane_install_crlf_text(${PROJECT_SOURCE_DIR}/examples/windows/upgrade-all.cmd upgrade-all.cmd .)
# The project's own licence, whose notice MIT asks to travel with every copy.
quorvane_install_crlf_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt .)
quorvane_install_licence(${QUORVANE_MINGW_RUNTIME_LICENCE} mingw-w64-runtime.txt)
quorvane_install_licence(${QUORVANE_GCC_RUNTIME_LICENCE} gcc-runtime-libraries.txt)
quorvane_install_licence(${QUORVANE_GPL3_TEXT} GPL-3.txt)
set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME windows-x86_64)
