# The WebAssembly build with Debian's emscripten: configure with
#   cmake -S . -B build-web --toolchain cmake/toolchain-web.cmake
# after tools/setup --web. It makes site/ (the page, from a folder of static
# files) and talmoren.js, the batch program for node.
# GMP and MPFR for WebAssembly: the prefix tools/web-libs builds them into.
if(NOT DEFINED TALMOREN_WEB_ROOT)
  if(DEFINED ENV{TALMOREN_WEB_ROOT})
    set(TALMOREN_WEB_ROOT $ENV{TALMOREN_WEB_ROOT})
  else()
    set(TALMOREN_WEB_ROOT /opt/talmoren-web)
  endif()
endif()
set(TALMOREN_WEB_ROOT ${TALMOREN_WEB_ROOT} CACHE PATH "GMP and MPFR built for WebAssembly (tools/web-libs)")
list(APPEND CMAKE_FIND_ROOT_PATH ${TALMOREN_WEB_ROOT})
# The node build's programs run with Debian's node, without its fetch (which
# emscripten's loader would otherwise take for a browser's).
find_program(TALMOREN_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TALMOREN_NODE};--no-experimental-fetch" CACHE STRING
  "How the node build's programs run")
# Optimised for size without debug information: the page's WebAssembly is
# sent to every browser that opens it.
set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "The build type")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
