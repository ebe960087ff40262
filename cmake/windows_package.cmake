# The Windows package: a ZIP of fragbok.exe, an example fragbok.cfg, a README
# written for Windows, the licence and the format of stats.json, to be unzipped
# straight into the server's log folder. `cpack` in the build folder writes
# fragbok-<project version>-win64.zip.

# Notepad and the other Windows tools read text with CR LF line ends.
function(fragbok_windows_text source target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${target} "${text}")
endfunction()
# Every text file of the ZIP, the settings included.
fragbok_windows_text(${CMAKE_CURRENT_SOURCE_DIR}/docs/README-windows.txt
  ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
fragbok_windows_text(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
fragbok_windows_text(${CMAKE_CURRENT_SOURCE_DIR}/docs/fragbok.cfg.example
  ${CMAKE_CURRENT_BINARY_DIR}/fragbok.cfg)
fragbok_windows_text(${CMAKE_CURRENT_SOURCE_DIR}/docs/stats-json.md
  ${CMAKE_CURRENT_BINARY_DIR}/stats-json.txt)
fragbok_windows_text(${CMAKE_CURRENT_SOURCE_DIR}/docs/stats.schema.json
  ${CMAKE_CURRENT_BINARY_DIR}/stats.schema.json)

set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS fragbok RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/fragbok.cfg ${CMAKE_CURRENT_BINARY_DIR}/README.txt
  ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt ${CMAKE_CURRENT_BINARY_DIR}/stats-json.txt
  ${CMAKE_CURRENT_BINARY_DIR}/stats.schema.json DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME fragbok)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME fragbok-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The ZIP as an operator unzips it: its files, their line ends, and a README
# that speaks of Windows alone.
if(BUILD_TESTING)
  add_test(NAME windows_package_contents
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows_package_test.sh
      ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
endif()
