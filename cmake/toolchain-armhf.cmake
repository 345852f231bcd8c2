# Cross build for Debian's armhf: configure with
#   cmake -S . -B build-armhf --toolchain cmake/toolchain-armhf.cmake
# after tools/setup --cross armhf.
set(TALMOREN_CROSS_TRIPLET arm-linux-gnueabihf)
set(TALMOREN_CROSS_MULTIARCH arm-linux-gnueabihf)
set(TALMOREN_CROSS_PROCESSOR armv7l)
set(TALMOREN_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
