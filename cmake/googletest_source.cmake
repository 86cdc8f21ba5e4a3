# GoogleTest for a cross build, from the source Debian's googletest package
# installs, built for the target with the project's compiler.
set(DRUMLO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source")
if(NOT EXISTS ${DRUMLO_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's source is missing (Debian package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${DRUMLO_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
