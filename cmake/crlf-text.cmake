# Text for the packages of systems whose text files end their lines with CR LF (Windows, DOS).

# Writes SOURCE into the build as NAME with CR LF line ends and installs it into DESTINATION;
# with @ONLY, @VARIABLE@ in it becomes the variable's value.
function(quorvane_install_crlf_text source name destination)
  file(READ ${source} text)
  if(ARGN STREQUAL "@ONLY")
    string(CONFIGURE "${text}" text @ONLY)
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  set(copy ${CMAKE_BINARY_DIR}/crlf-text/${destination}/${name})
  file(WRITE ${copy} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${copy} DESTINATION ${destination})
endfunction()
