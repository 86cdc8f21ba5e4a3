# Cross build for 64-bit Windows with Debian's MinGW-w64 tool chain (the
# POSIX-threads flavour, whose C++ runtime has std::thread and std::mutex):
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs link the C++ and GCC runtimes statically, so drumlo-cli.exe
# needs nothing beside it but the drivers it opens at run time.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DRUMLO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DRUMLO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DRUMLO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DRUMLO_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${DRUMLO_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${DRUMLO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests built here run under Wine.
find_program(DRUMLO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(DRUMLO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DRUMLO_WINE64})
endif()
