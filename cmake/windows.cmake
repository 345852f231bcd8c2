# The Windows build (cmake/toolchain-windows.cmake): the platform-free rooms
# compiled unchanged, MPFR and GMP linked in (tools/setup --cross windows
# builds them from Debian's sources), the Windows rooms, and one program,
# talmoren.exe, that needs no DLL beside it. Its tests run under wine.
# Included by CMakeLists.txt in place of the native build.

find_path(MPFR_INCLUDE_DIR mpfr.h)
find_library(MPFR_LIBRARY mpfr)
find_library(GMP_LIBRARY gmp)
if(NOT MPFR_INCLUDE_DIR OR NOT MPFR_LIBRARY OR NOT GMP_LIBRARY)
  message(FATAL_ERROR "talmoren: MPFR and GMP for Windows are not in ${TALMOREN_CROSS_ROOT}; "
    "run tools/setup --cross windows")
endif()

talmoren_library(tm_numbers numbers/*.cpp)
target_include_directories(tm_numbers SYSTEM PRIVATE ${MPFR_INCLUDE_DIR})
# MPFR linked in, so that the program is one file: the program gives the
# functions this table of its entries at the start.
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
# The console of a run with no screen, over the platform's byte streams,
# and the run around the cycle that every platform's entry point shares.
talmoren_library(tm_streams streams/*.cpp)
target_link_libraries(tm_streams PUBLIC tm_screen)
talmoren_library(tm_program program/*.cpp)
target_link_libraries(tm_program PUBLIC tm_calc tm_streams)

# The Windows rooms, below the core rooms above. The process room: the
# standard streams as handles in binary, the byte streams of a batch run.
talmoren_library(tm_windows_process windows/process/*.cpp)
target_link_libraries(tm_windows_process PUBLIC tm_streams)
# The PDF sheets of the reports, with libharu linked in (tools/setup --cross
# windows builds it from Debian's source, without compression).
find_path(HPDF_INCLUDE_DIR hpdf.h)
find_library(HPDF_LIBRARY hpdf)
if(NOT HPDF_INCLUDE_DIR OR NOT HPDF_LIBRARY)
  message(FATAL_ERROR "talmoren: libharu for Windows is not in ${TALMOREN_CROSS_ROOT}; "
    "run tools/setup --cross windows")
endif()
talmoren_library(tm_pdf pdf/*.cpp)
target_include_directories(tm_pdf SYSTEM PUBLIC ${HPDF_INCLUDE_DIR})
target_link_libraries(tm_pdf PUBLIC ${HPDF_LIBRARY})
# The printer room: LPT1 naming a file, a PDF file, a device, a printer of
# the spooler or none (the default printer). The spooler and the graphics
# interface are loaded at the first print, not imported.
talmoren_library(tm_windows_printer windows/printer/*.cpp)
target_link_libraries(tm_windows_printer PUBLIC tm_printer tm_pdf)
# The console room: the full-screen console.
talmoren_library(tm_windows_console_core windows/console/key_map.cpp windows/console/console_frame.cpp)
target_link_libraries(tm_windows_console_core PUBLIC tm_screen)
talmoren_library(tm_windows_console windows/console/windows_console.cpp)
target_link_libraries(tm_windows_console PUBLIC tm_windows_console_core tm_windows_process)

add_executable(talmoren src/windows/main.cpp)
target_link_libraries(talmoren PRIVATE tm_program tm_windows_console tm_windows_process
  tm_windows_printer tm_numbers_linked_mpfr)

# The release: talmoren-VERSION-windows-x86_64.zip and .msi in the build
# folder (tools/release-windows).
add_custom_target(release
  COMMAND ${CMAKE_SOURCE_DIR}/tools/release-windows ${CMAKE_BINARY_DIR}
  DEPENDS talmoren
  COMMENT "Making the Windows release"
  VERBATIM)

# The tests: the platform-free rooms' and the Windows rooms', under wine.
set(talmoren_with_tests OFF)
string(TOUPPER "${TALMOREN_TESTS}" talmoren_tests_choice)
if(NOT talmoren_tests_choice STREQUAL "OFF")
  find_package(GTest)
  if(GTest_FOUND)
    set(talmoren_with_tests ON)
  elseif(talmoren_tests_choice STREQUAL "ON")
    message(FATAL_ERROR "talmoren: TALMOREN_TESTS=ON needs GoogleTest for Windows, which was not "
      "found in ${TALMOREN_CROSS_ROOT}; run tools/setup --cross windows")
  endif()
endif()
if(NOT talmoren_with_tests)
  return()
endif()

enable_testing()
add_library(tm_test_support STATIC ${CMAKE_SOURCE_DIR}/tests/support/memory_console.cpp)
target_include_directories(tm_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tm_test_support PUBLIC tm_screen)
set(talmoren_test_mark "TALMOREN_TEST_BUILD=${CMAKE_BINARY_DIR}")
set(TALMOREN_TEST_TIME_SCALE 10 CACHE STRING
  "Factor (a whole number, at least 1) for the tests' waits and time limits")

# All tests run in one private wine prefix with its own wineserver, made
# once before the first (a prefix takes seconds) and removed after the last:
# the fixture talmoren_wine. Each test program is one test: a program start
# costs wine about half a second, so its cases run in one process.
set(talmoren_wine_run ${CMAKE_BINARY_DIR}/wine-run)
add_test(NAME wine.prefix_up COMMAND ${CMAKE_SOURCE_DIR}/tests/cross/wine_prefix.sh up ${talmoren_wine_run})
set_tests_properties(wine.prefix_up PROPERTIES FIXTURES_SETUP talmoren_wine TIMEOUT 120)
add_test(NAME wine.prefix_down COMMAND ${CMAKE_SOURCE_DIR}/tests/cross/wine_prefix.sh down ${talmoren_wine_run})
set_tests_properties(wine.prefix_down PROPERTIES FIXTURES_CLEANUP talmoren_wine TIMEOUT 60)
set(talmoren_wine_environment "TALMOREN_WINEPREFIX=${talmoren_wine_run};${talmoren_test_mark}")

function(talmoren_windows_test name libs)
  set(srcs)
  foreach(pattern IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${pattern})
    list(APPEND srcs ${found})
  endforeach()
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/mpfr.cpp)
  target_link_libraries(${name} PRIVATE ${libs} tm_test_support tm_numbers_linked_mpfr
    GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TALMOREN_TEST_TIME_SCALE_DEFAULT=${TALMOREN_TEST_TIME_SCALE})
  add_test(NAME unit.${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(unit.${name} PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED talmoren_wine
    ENVIRONMENT "${talmoren_wine_environment}")
endfunction()

talmoren_windows_test(test_numbers tm_numbers numbers/*_test.cpp)
target_include_directories(test_numbers SYSTEM PRIVATE ${MPFR_INCLUDE_DIR})
# The vectors recorded from the x87 are read from the source tree.
target_compile_definitions(test_numbers PRIVATE TALMOREN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
talmoren_windows_test(test_screen "tm_screen;tm_input" screen/*_test.cpp)
talmoren_windows_test(test_printer "tm_printer;tm_screen" printer/output_test.cpp printer/page_fit_test.cpp)
talmoren_windows_test(test_pdf tm_pdf pdf/*_test.cpp)
talmoren_windows_test(test_runtime tm_calc runtime/*_test.cpp)
target_compile_definitions(test_runtime PRIVATE TALMOREN_PROJECT_VERSION="${PROJECT_VERSION}")
talmoren_windows_test(test_input tm_input input/*_test.cpp)
talmoren_windows_test(test_calc tm_calc calc/*_test.cpp)
talmoren_windows_test(test_windows_console tm_windows_console_core windows/console/*_test.cpp)
talmoren_windows_test(test_windows_process tm_windows_process windows/process/*_test.cpp)
talmoren_windows_test(test_windows_printer tm_windows_printer windows/printer/*_test.cpp)
# Every printer kind through the one interface, in a wine prefix of its
# own whose ports and print service (wine_kinds_test.sh) its cases print to.
add_executable(test_windows_printer_kinds
  ${CMAKE_SOURCE_DIR}/tests/windows/printer/printer_kinds_table.cpp)
target_link_libraries(test_windows_printer_kinds PRIVATE tm_windows_printer tm_numbers_linked_mpfr
  GTest::gtest GTest::gtest_main)
target_include_directories(test_windows_printer_kinds PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_windows_printer_kinds PRIVATE
  TALMOREN_TEST_TIME_SCALE_DEFAULT=${TALMOREN_TEST_TIME_SCALE})
add_test(NAME unit.test_windows_printer_kinds
  COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/printer/wine_kinds_test.sh $<TARGET_FILE:talmoren>
  $<TARGET_FILE:test_windows_printer_kinds> --gtest_brief=1)
set_tests_properties(unit.test_windows_printer_kinds PROPERTIES TIMEOUT 600
  ENVIRONMENT "TALMOREN_TEST_TIME_SCALE=${TALMOREN_TEST_TIME_SCALE};${talmoren_test_mark}")
talmoren_windows_test(test_program tm_program program/*_test.cpp)
talmoren_windows_test(test_streams tm_streams streams/*_test.cpp)

# The full-screen console end to end: the program on wine's console in a
# tmux pane, keys typed as a user types them, its screen buffer read by
# console_peek (a tool that attaches to its console), each screen compared
# with the Linux program's fixtures and, where the Linux build is at hand
# (TALMOREN_REFERENCE_PROGRAM, by default build/talmoren of the source
# tree), with the Linux program's screen in a pane beside it.
add_executable(console_peek ${CMAKE_SOURCE_DIR}/tests/windows/console/console_peek.cpp)
if(NOT DEFINED TALMOREN_REFERENCE_PROGRAM AND EXISTS ${CMAKE_SOURCE_DIR}/build/talmoren)
  set(TALMOREN_REFERENCE_PROGRAM ${CMAKE_SOURCE_DIR}/build/talmoren)
endif()
set(TALMOREN_REFERENCE_PROGRAM "${TALMOREN_REFERENCE_PROGRAM}" CACHE FILEPATH
  "The Linux program whose screens the Windows console's are compared with")
add_test(NAME e2e.wine_console
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/console/wine_console_test.sh)
# Its waits and time limit stretched by the build's factor, as the other
# end-to-end scripts' are.
math(EXPR talmoren_wine_console_timeout "120 * ${TALMOREN_TEST_TIME_SCALE}")
set_tests_properties(e2e.wine_console PROPERTIES TIMEOUT ${talmoren_wine_console_timeout}
  SKIP_RETURN_CODE 77
  ENVIRONMENT "TALMOREN_EXE=$<TARGET_FILE:talmoren>;TALMOREN_PEEK=$<TARGET_FILE:console_peek>;TALMOREN_SOURCE=${CMAKE_SOURCE_DIR};TALMOREN_REFERENCE=${TALMOREN_REFERENCE_PROGRAM};TALMOREN_TEST_TIME_SCALE=${TALMOREN_TEST_TIME_SCALE};${talmoren_test_mark}")

# The program in batch (pipes, files, statuses, the printer file), and the
# release: the zip's files and the MSI installed, run from PATH and
# uninstalled, in a wine prefix of its own.
add_test(NAME windows.batch COMMAND ${CMAKE_SOURCE_DIR}/tests/cross/windows_batch_test.sh
  $<TARGET_FILE:talmoren>)
set_tests_properties(windows.batch PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED talmoren_wine
  ENVIRONMENT "${talmoren_wine_environment}")
# A device that LPT1 names, in a wine prefix of its own whose ports are
# links to the test's files.
add_test(NAME windows.devices COMMAND ${CMAKE_SOURCE_DIR}/tests/cross/windows_device_test.sh
  $<TARGET_FILE:talmoren>)
set_tests_properties(windows.devices PROPERTIES TIMEOUT 300 ENVIRONMENT "${talmoren_test_mark}")
# Printing through wine's spooler to the tests' own print service, in a
# wine prefix of its own: the bytes unchanged to a text printer, the page
# drawn on one sheet of a PostScript printer, a missing printer, the list.
add_test(NAME windows.spooler COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/printer/wine_spooler_test.sh
  $<TARGET_FILE:talmoren>)
math(EXPR talmoren_wine_spooler_timeout "60 * ${TALMOREN_TEST_TIME_SCALE}")
set_tests_properties(windows.spooler PROPERTIES TIMEOUT ${talmoren_wine_spooler_timeout}
  ENVIRONMENT "TALMOREN_TEST_TIME_SCALE=${TALMOREN_TEST_TIME_SCALE};${talmoren_test_mark}")
# A PDF file that LPT1 names, in a wine prefix of its own whose user's paper
# setting it changes; its sheets compared with the Linux program's where
# that is at hand.
add_test(NAME windows.pdf COMMAND ${CMAKE_SOURCE_DIR}/tests/cross/windows_pdf_test.sh
  $<TARGET_FILE:talmoren> ${TALMOREN_REFERENCE_PROGRAM})
set_tests_properties(windows.pdf PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
  ENVIRONMENT "${talmoren_test_mark}")
add_test(NAME windows.release COMMAND ${CMAKE_SOURCE_DIR}/tests/cross/windows_release_test.sh
  ${CMAKE_BINARY_DIR})
set_tests_properties(windows.release PROPERTIES TIMEOUT 300 ENVIRONMENT "${talmoren_test_mark}")
