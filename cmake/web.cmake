# The WebAssembly build (cmake/toolchain-web.cmake): the platform-free rooms
# compiled unchanged, with MPFR and GMP linked in (tools/web-libs builds them
# from Debian's sources), and two programs on them:
#   talmoren.js   the batch program for node (the host's files through node)
#   site/         the page: index.html, the program's WebAssembly and script,
#                 the page's scripts and style, the font
# Included by CMakeLists.txt in place of the native build.

# Faults, the ends of the program and the allocation failure are C++
# exceptions, thrown through the wait for a key: emscripten's JavaScript
# exceptions, which its unwinding of a wait (ASYNCIFY) can carry.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# What the C++ library of Debian's emscripten lacks (std::bit_cast, a
# double's std::to_chars) comes from this header, so the rooms compile
# unchanged. WebAssembly's floating point rounds to
# nearest only, so the compiler says -frounding-math has nothing to keep:
# the arithmetic does not use the host's floating point anyway.
add_compile_options(-include ${CMAKE_SOURCE_DIR}/src/browser/compat/library.hpp
  -Wno-unsupported-floating-point-opt)
# Debian's emscripten runs its optimizer at the link with node, which finds
# its modules in Debian's folder only when told.
if(DEFINED ENV{NODE_PATH})
  set(talmoren_node_path $ENV{NODE_PATH})
else()
  set(talmoren_node_path /usr/share/nodejs)
endif()
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=${talmoren_node_path}")

find_path(MPFR_INCLUDE_DIR mpfr.h)
find_library(MPFR_LIBRARY mpfr)
find_library(GMP_LIBRARY gmp)
if(NOT MPFR_INCLUDE_DIR OR NOT MPFR_LIBRARY OR NOT GMP_LIBRARY)
  message(FATAL_ERROR "talmoren: MPFR and GMP for WebAssembly are not in ${TALMOREN_WEB_ROOT}; "
    "run tools/setup --web (or tools/web-libs ${TALMOREN_WEB_ROOT})")
endif()

talmoren_library(tm_numbers numbers/*.cpp)
target_include_directories(tm_numbers SYSTEM PRIVATE ${MPFR_INCLUDE_DIR})
# MPFR linked in: WebAssembly loads no shared library at run time. Each
# program gives the functions this table of its entries at the start.
add_library(tm_numbers_linked_mpfr STATIC src/numbers/linked/linked_mpfr.cpp)
target_include_directories(tm_numbers_linked_mpfr PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_include_directories(tm_numbers_linked_mpfr SYSTEM PRIVATE ${MPFR_INCLUDE_DIR})
target_link_libraries(tm_numbers_linked_mpfr PUBLIC ${MPFR_LIBRARY} ${GMP_LIBRARY})
talmoren_library(tm_screen screen/*.cpp)
target_link_libraries(tm_screen PUBLIC tm_numbers)
# The printer room's platform-free parts: the channel and the page fit.
talmoren_library(tm_printer printer/printer.cpp printer/page_fit.cpp)
target_link_libraries(tm_printer PUBLIC tm_screen)
talmoren_library(tm_runtime runtime/*.cpp)
target_link_libraries(tm_runtime PUBLIC tm_printer)
configure_file(src/runtime/version.hpp.in ${CMAKE_BINARY_DIR}/generated/runtime/version.hpp @ONLY)
target_include_directories(tm_runtime PRIVATE ${CMAKE_BINARY_DIR}/generated)
talmoren_library(tm_input input/*.cpp)
target_link_libraries(tm_input PUBLIC tm_runtime)
talmoren_library(tm_calc calc/*.cpp)
target_link_libraries(tm_calc PUBLIC tm_input)

# The batch program for node: the console of byte streams over the host's
# files (standard streams, LPT1's file) through the POSIX calls that
# emscripten gives node, the streams as the POSIX process room handles them.
talmoren_library(tm_streams streams/*.cpp)
target_link_libraries(tm_streams PUBLIC tm_screen)
talmoren_library(tm_program program/*.cpp)
target_link_libraries(tm_program PUBLIC tm_calc tm_streams)
talmoren_library(tm_posix_streams posix/process/standard_stream.cpp posix/process/posix_streams.cpp)
target_link_libraries(tm_posix_streams PUBLIC tm_streams)
file(GLOB talmoren_node_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/browser/node/*.cpp)
add_executable(talmoren ${talmoren_node_sources})
target_link_libraries(talmoren PRIVATE tm_program tm_posix_streams tm_numbers_linked_mpfr)
target_link_options(talmoren PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576
  --pre-js ${CMAKE_SOURCE_DIR}/src/browser/node/environment.js)
set_property(TARGET talmoren APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/browser/node/environment.js)

include(${CMAKE_CURRENT_LIST_DIR}/web-site.cmake)
