# Cross build for Debian's i386: configure with
#   cmake -S . -B build-i386 --toolchain cmake/toolchain-i386.cmake
# after tools/setup --cross i386.
set(TALMOREN_CROSS_TRIPLET i686-linux-gnu)
set(TALMOREN_CROSS_MULTIARCH i386-linux-gnu)
set(TALMOREN_CROSS_PROCESSOR i686)
set(TALMOREN_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
