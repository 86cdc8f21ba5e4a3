# The Windows zip (cpack -G ZIP in the cross build folder): drumlo-cli.exe
# with the shipped files beside it, where it looks for them.
install(TARGETS drumlo-cli RUNTIME DESTINATION .)
if(TARGET drumlo)
  # Qt's libraries and plugins are added by windeployqt (docs/windows.md).
  install(TARGETS drumlo RUNTIME DESTINATION .)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION .
        PATTERN CMakeLists.txt EXCLUDE PATTERN "*.html" EXCLUDE)
# The guides as PDF, made by a native build (Qt's PDF writer runs there).
set(DRUMLO_GUIDES_DIR "" CACHE PATH "Folder of the guides as PDF (a native build's bin/docs)")
if(DRUMLO_GUIDES_DIR)
  install(DIRECTORY ${DRUMLO_GUIDES_DIR}/ DESTINATION docs FILES_MATCHING PATTERN "*.pdf")
endif()
# Notepad and the other Windows tools expect CR LF line ends.
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README-Windows.txt drumlo_readme)
string(REPLACE "\n" "\r\n" drumlo_readme "${drumlo_readme}")
file(WRITE ${PROJECT_BINARY_DIR}/README-Windows.txt "${drumlo_readme}")
install(FILES ${PROJECT_BINARY_DIR}/README-Windows.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME drumlo)
set(CPACK_PACKAGE_VENDOR "drumlo")
set(CPACK_PACKAGE_FILE_NAME "drumlo-${PROJECT_VERSION}-windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
