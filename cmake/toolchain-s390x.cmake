# Cross build for Debian's s390x: configure with
#   cmake -S . -B build-s390x --toolchain cmake/toolchain-s390x.cmake
# after tools/setup --cross s390x.
set(TALMOREN_CROSS_TRIPLET s390x-linux-gnu)
set(TALMOREN_CROSS_MULTIARCH s390x-linux-gnu)
set(TALMOREN_CROSS_PROCESSOR s390x)
set(TALMOREN_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
