# Cross build for Debian's s390x: configure with
#   cmake -S . -B build-s390x --toolchain cmake/toolchain-s390x.cmake
# after tools/setup --cross s390x.
set(TALMOREN_CROSS_TRIPLET s390x-linux-gnu)
set(TALMOREN_CROSS_MULTIARCH s390x-linux-gnu)
set(TALMOREN_CROSS_PROCESSOR s390x)
set(TALMOREN_CROSS_QEMU qemu-s390x)
# Its libraries in a root folder of their own (see tools/setup).
set(TALMOREN_CROSS_ARCH s390x)
if(NOT TALMOREN_CROSS_ROOT)
  if(DEFINED ENV{TALMOREN_CROSS_ROOTS})
    set(TALMOREN_CROSS_ROOT $ENV{TALMOREN_CROSS_ROOTS}/s390x)
  else()
    set(TALMOREN_CROSS_ROOT /opt/talmoren-cross/s390x)
  endif()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
