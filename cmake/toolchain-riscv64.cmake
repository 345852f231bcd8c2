# Cross build for Debian's riscv64: configure with
#   cmake -S . -B build-riscv64 --toolchain cmake/toolchain-riscv64.cmake
# after tools/setup --cross riscv64.
set(TALMOREN_CROSS_TRIPLET riscv64-linux-gnu)
set(TALMOREN_CROSS_MULTIARCH riscv64-linux-gnu)
set(TALMOREN_CROSS_PROCESSOR riscv64)
set(TALMOREN_CROSS_QEMU qemu-riscv64)
# Its libraries in a root folder of their own, from Debian 13's riscv64
# archive (see tools/setup).
set(TALMOREN_CROSS_ARCH riscv64)
if(NOT TALMOREN_CROSS_ROOT)
  if(DEFINED ENV{TALMOREN_CROSS_ROOTS})
    set(TALMOREN_CROSS_ROOT $ENV{TALMOREN_CROSS_ROOTS}/riscv64)
  else()
    set(TALMOREN_CROSS_ROOT /opt/talmoren-cross/riscv64)
  endif()
endif()
# The root has Debian 13's C library, with its development files.
set(TALMOREN_CROSS_ROOT_LIBC ON)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
