# Cross build for Debian's ppc64el: configure with
#   cmake -S . -B build-ppc64el --toolchain cmake/toolchain-ppc64el.cmake
# after tools/setup --cross ppc64el.
set(TALMOREN_CROSS_TRIPLET powerpc64le-linux-gnu)
set(TALMOREN_CROSS_MULTIARCH powerpc64le-linux-gnu)
set(TALMOREN_CROSS_PROCESSOR ppc64le)
set(TALMOREN_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
