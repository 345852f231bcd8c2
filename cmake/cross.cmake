# The part every cross toolchain file shares. The file that includes this one
# sets TALMOREN_CROSS_TRIPLET (the GNU triplet of Debian's cross compiler),
# TALMOREN_CROSS_MULTIARCH (the target's multiarch folder name),
# TALMOREN_CROSS_PROCESSOR, TALMOREN_CROSS_QEMU (the qemu-user program) and,
# for a target without multiarch packages, TALMOREN_CROSS_QEMU_ROOT.
#
# The compiler is Debian's g++-TRIPLET; the target's libraries are those
# installed through multiarch (libfoo-dev:ARCH) under /usr/lib/MULTIARCH.
# Programs run under qemu-user with the target's own dynamic loader and C
# library from multiarch (libc6:ARCH), as on the target itself. The loader
# and C library of the cross compiler's folder /usr/TRIPLET are another
# build of the C library: a loader from there with the multiarch C library
# (a qemu -L /usr/TRIPLET) hangs a fork, so that root serves only a target
# that has no multiarch C library.
#
# A target whose libraries tools/setup unpacks into a root folder of their
# own (s390x, riscv64) sets TALMOREN_CROSS_ROOT to it: headers, libraries and CMake
# package files are found there, and qemu runs the programs with it as the
# root of the target's loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TALMOREN_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${TALMOREN_CROSS_TRIPLET}-g++)
set(CMAKE_C_COMPILER ${TALMOREN_CROSS_TRIPLET}-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE ${TALMOREN_CROSS_MULTIARCH})

# Headers and libraries: the cross compiler's folder, then the machine's
# multiarch folders (find_library looks in lib/MULTIARCH under each root);
# programs (qemu, python3, gzip) always from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TALMOREN_CROSS_TRIPLET} /)
if(TALMOREN_CROSS_ROOT)
  if(NOT EXISTS ${TALMOREN_CROSS_ROOT}/.packages)
    message(FATAL_ERROR "talmoren: no target root ${TALMOREN_CROSS_ROOT}; "
      "tools/setup --cross ${TALMOREN_CROSS_ARCH} unpacks it")
  endif()
  set(CMAKE_FIND_ROOT_PATH ${TALMOREN_CROSS_ROOT} /usr/${TALMOREN_CROSS_TRIPLET})
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${TALMOREN_CROSS_ROOT}/usr/include/${TALMOREN_CROSS_MULTIARCH} ${TALMOREN_CROSS_ROOT}/usr/include)
  set(talmoren_root_libs
    ${TALMOREN_CROSS_ROOT}/usr/lib/${TALMOREN_CROSS_MULTIARCH}:${TALMOREN_CROSS_ROOT}/lib/${TALMOREN_CROSS_MULTIARCH})
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${talmoren_root_libs}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${talmoren_root_libs}")
  # A root with a C library newer than the cross compiler's own (riscv64's,
  # from Debian 13, whose libraries need its symbols) is the sysroot, and
  # its library folders come first in the linker's search path, so that
  # the program links against the C library it runs with.
  if(TALMOREN_CROSS_ROOT_LIBC)
    set(CMAKE_SYSROOT ${TALMOREN_CROSS_ROOT})
    foreach(kind EXE SHARED)
      string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT
        " -L${TALMOREN_CROSS_ROOT}/usr/lib/${TALMOREN_CROSS_MULTIARCH}"
        " -L${TALMOREN_CROSS_ROOT}/lib/${TALMOREN_CROSS_MULTIARCH}")
    endforeach()
  endif()
  set(TALMOREN_CROSS_QEMU_ROOT ${TALMOREN_CROSS_ROOT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TALMOREN_CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)

# A cache entry, so that tests/cross/compare.py reads it from CMakeCache.txt.
if(TALMOREN_CROSS_QEMU_ROOT)
  set(talmoren_qemu "${TALMOREN_CROSS_QEMU};-L;${TALMOREN_CROSS_QEMU_ROOT}")
else()
  set(talmoren_qemu "${TALMOREN_CROSS_QEMU}")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${talmoren_qemu}"
    CACHE STRING "The command that runs the target's programs on this machine")
