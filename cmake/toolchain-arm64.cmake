# Cross build for Debian's arm64: configure with
#   cmake -S . -B build-arm64 --toolchain cmake/toolchain-arm64.cmake
# after tools/setup --cross arm64.
set(TALMOREN_CROSS_TRIPLET aarch64-linux-gnu)
set(TALMOREN_CROSS_MULTIARCH aarch64-linux-gnu)
set(TALMOREN_CROSS_PROCESSOR aarch64)
set(TALMOREN_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
