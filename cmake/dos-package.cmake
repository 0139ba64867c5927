# What the DOS .zip holds: QVUPGRAD.EXE, a README written for DOS and the project's licence, as
# DOS text (CR LF line ends; their bytes are ASCII, which code page 437 shares), side by side at
# the top, with names that fit 8.3.
include(${CMAKE_CURRENT_LIST_DIR}/crlf-text.cmake)
quorvane_install_crlf_text(${PROJECT_SOURCE_DIR}/packaging/dos/README.TXT README.TXT . @ONLY)
quorvane_install_crlf_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.TXT .)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME dos)
