# Cross build for Debian's riscv64: configure with
#   cmake -S . -B build-riscv64 --toolchain cmake/toolchain-riscv64.cmake
# after tools/setup --cross riscv64.
set(TALMOREN_CROSS_TRIPLET riscv64-linux-gnu)
set(TALMOREN_CROSS_MULTIARCH riscv64-linux-gnu)
set(TALMOREN_CROSS_PROCESSOR riscv64)
set(TALMOREN_CROSS_QEMU qemu-riscv64)
# Debian 12 has no riscv64 archive, so no multiarch C library: the cross
# compiler's own loader and libraries run its programs.
set(TALMOREN_CROSS_QEMU_ROOT /usr/riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
