# Installing drumlo as a Linux desktop tool expects it, and the Debian
# package made from that installation (cpack -G DEB in the build folder).
include(GNUInstallDirs)

install(TARGETS drumlo drumlo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The shipped files; the programs find them in PREFIX/share/drumlo.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/drumlo
        PATTERN CMakeLists.txt EXCLUDE PATTERN "*.html" EXCLUDE)
# The guides, made into PDF at build time.
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/drumlo/docs
        FILES_MATCHING PATTERN "*.pdf")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/60-drumlo.rules DESTINATION lib/udev/rules.d)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.velto.drumlo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.velto.drumlo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/drumlo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Man pages from the programs' own --help, remade whenever a program is
# (compressed, as Debian keeps them).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(drumlo_man_dir ${PROJECT_BINARY_DIR}/man)
set(drumlo_help2roff ${PROJECT_SOURCE_DIR}/packaging/man/help2roff.py)
add_custom_command(OUTPUT ${drumlo_man_dir}/drumlo.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${drumlo_man_dir}
  COMMAND Python3::Interpreter ${drumlo_help2roff} drumlo
          "loader for stand-alone AVR programmers (desktop)" ${drumlo_man_dir}/drumlo.1
          -- $<TARGET_FILE:drumlo> --help
  COMMAND gzip -n -9 -f -k ${drumlo_man_dir}/drumlo.1
  DEPENDS drumlo ${drumlo_help2roff} VERBATIM)
add_custom_command(OUTPUT ${drumlo_man_dir}/drumlo-cli.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${drumlo_man_dir}
  COMMAND Python3::Interpreter ${drumlo_help2roff} drumlo-cli
          "loader for stand-alone AVR programmers (command line)" ${drumlo_man_dir}/drumlo-cli.1
          -- $<TARGET_FILE:drumlo-cli> --help-all
  COMMAND gzip -n -9 -f -k ${drumlo_man_dir}/drumlo-cli.1
  DEPENDS drumlo-cli ${drumlo_help2roff} VERBATIM)
add_custom_target(drumlo_man_pages ALL
  DEPENDS ${drumlo_man_dir}/drumlo.1 ${drumlo_man_dir}/drumlo-cli.1)
install(FILES ${drumlo_man_dir}/drumlo.1.gz ${drumlo_man_dir}/drumlo-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME drumlo)
set(CPACK_PACKAGE_VENDOR "drumlo")
set(CPACK_PACKAGE_CONTACT "drumlo maintainers <maintainers@drumlo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Loader for stand-alone AVR programmers")
set(CPACK_PACKAGE_DESCRIPTION
    "Lists, builds, writes and deletes the programs of stand-alone AVR programmers over USB, copies a whole programmer to a PRG file and loads it into another, and updates the programmer's firmware. Desktop window (drumlo) and command line (drumlo-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcrypto and libftdi are opened at run time, so the dependency scan cannot
# see them: name the packages that hold the libraries built against.
function(drumlo_runtime_package var file)
  get_filename_component(real "${file}" REALPATH)
  execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner RESULT_VARIABLE rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "No Debian package holds ${real}")
  endif()
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  set(${var} "${owner}" PARENT_SCOPE)
endfunction()
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_library(DRUMLO_LIBFTDI_FILE NAMES ftdi1 REQUIRED)
drumlo_runtime_package(drumlo_crypto_package "${OPENSSL_CRYPTO_LIBRARY}")
drumlo_runtime_package(drumlo_ftdi_package "${DRUMLO_LIBFTDI_FILE}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${drumlo_crypto_package}, ${drumlo_ftdi_package}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
