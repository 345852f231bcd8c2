# Windows build (x86_64) with Debian's mingw-w64 cross compiler: configure with
#   cmake -S . -B build-windows --toolchain cmake/toolchain-windows.cmake
# after tools/setup --cross windows, which builds GMP, MPFR and GoogleTest
# for the target into TALMOREN_CROSS_ROOTS/windows (default
# /opt/talmoren-cross/windows).
#
# The POSIX-threads flavour of the compiler (std::thread, std::mutex), and
# everything linked statically (libgcc, libstdc++, winpthread, MPFR, GMP):
# one talmoren.exe that needs no DLL beside it. The programs run under wine
# through tests/cross/wine_run.sh, in the private wine prefix of the test
# run (the fixture of ctest) or, outside it, in one made for that run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TALMOREN_CROSS_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALMOREN_CROSS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALMOREN_CROSS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TALMOREN_CROSS_TRIPLET}-windres)

if(NOT TALMOREN_CROSS_ROOT)
  if(DEFINED ENV{TALMOREN_CROSS_ROOTS})
    set(TALMOREN_CROSS_ROOT $ENV{TALMOREN_CROSS_ROOTS}/windows)
  else()
    set(TALMOREN_CROSS_ROOT /opt/talmoren-cross/windows)
  endif()
endif()
if(NOT EXISTS ${TALMOREN_CROSS_ROOT}/.built)
  message(FATAL_ERROR "talmoren: no Windows prefix ${TALMOREN_CROSS_ROOT}; "
    "tools/setup --cross windows builds it")
endif()

# Headers, libraries and CMake package files from the prefix and the
# compiler's own folder; programs (wine, python3, zip) from this machine.
set(CMAKE_FIND_ROOT_PATH ${TALMOREN_CROSS_ROOT} /usr/${TALMOREN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# A cache entry, so that tests/cross/compare.py reads it from CMakeCache.txt.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tests/cross/wine_run.sh"
    CACHE STRING "The command that runs the target's programs on this machine")
