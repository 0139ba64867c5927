# What the DOS .zip holds: QVUPGRAD.EXE and a README written for DOS, as DOS text (CR LF line
# ends; its bytes are ASCII, which code page 437 shares), side by side at the top, with names
# that fit 8.3.
set(QUORVANE_DOS_README ${PROJECT_SOURCE_DIR}/packaging/dos/README.TXT)
file(READ ${QUORVANE_DOS_README} quorvane_dos_readme)
string(CONFIGURE "${quorvane_dos_readme}" quorvane_dos_readme @ONLY)
string(REPLACE "\r\n" "\n" quorvane_dos_readme "${quorvane_dos_readme}")
string(REPLACE "\n" "\r\n" quorvane_dos_readme "${quorvane_dos_readme}")
file(WRITE ${CMAKE_BINARY_DIR}/dos-package/README.TXT "${quorvane_dos_readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUORVANE_DOS_README})
install(FILES ${CMAKE_BINARY_DIR}/dos-package/README.TXT DESTINATION .)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
