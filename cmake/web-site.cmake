# The page, site/: index.html, its script and style, the program's
# WebAssembly with its loader, and the font. Any static server serves it;
# nothing is fetched from elsewhere.
set(talmoren_site ${CMAKE_BINARY_DIR}/site)
set(talmoren_site_sources ${CMAKE_SOURCE_DIR}/src/browser/site)

file(GLOB talmoren_page_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/browser/page/*.cpp)
add_executable(talmoren_page ${talmoren_page_sources})
target_link_libraries(talmoren_page PRIVATE tm_calc tm_numbers_linked_mpfr)
# A wait for a key unwinds the program and gives the browser its event loop
# back; the key's arrival resumes it where it waited (ASYNCIFY). The loader
# is a factory, so that the page can start the program again after its end.
target_link_options(talmoren_page PRIVATE -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1 -sEXPORT_NAME=createTalmoren -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
  -sTOTAL_STACK=1048576 -sEXIT_RUNTIME=0 -sFILESYSTEM=0 -sINCOMING_MODULE_JS_API=[page,print,printErr,instantiateWasm,locateFile,onAbort,noInitialRun]
  -sEXPORTED_RUNTIME_METHODS=[callMain]
  -sEXPORTED_FUNCTIONS=[_main,_page_glyph,_page_byte_of])
set_target_properties(talmoren_page PROPERTIES OUTPUT_NAME talmoren
  RUNTIME_OUTPUT_DIRECTORY ${talmoren_site})

# The font: DejaVu Sans Mono (Debian's fonts-dejavu-core, its free licence
# beside it in the site) cut down to the characters around code page 437's
# glyphs, as a compressed web font.
set(talmoren_font_source /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf)
set(talmoren_font_licence /usr/share/doc/fonts-dejavu-core/copyright)
# Debian's python3, which has Debian's fonttools.
find_program(TALMOREN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TALMOREN_PYTHON3 python3 REQUIRED)
execute_process(COMMAND ${TALMOREN_PYTHON3} -c "import fontTools.subset"
  RESULT_VARIABLE talmoren_no_fonttools OUTPUT_QUIET ERROR_QUIET)
if(talmoren_no_fonttools OR NOT EXISTS ${talmoren_font_source})
  message(FATAL_ERROR "talmoren: the page's font needs fonts-dejavu-core and python3-fonttools; "
    "run tools/setup --web")
endif()
# Latin-1, the Greek and mathematical signs, arrows, box and block
# elements, geometric shapes and the symbols of the control codes.
set(talmoren_font_unicodes
  "U+0020-007E,U+00A0-00FF,U+0192,U+0393-03C9,U+2022,U+203C,U+207F,U+20A7,U+2190-21FF,U+2200-22FF,U+2300-23FF,U+2500-25FF,U+2600-266F")
add_custom_command(OUTPUT ${talmoren_site}/screen.woff ${talmoren_site}/screen-font-copyright.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${talmoren_site}
  COMMAND ${TALMOREN_PYTHON3} -m fontTools.subset ${talmoren_font_source} --unicodes=${talmoren_font_unicodes}
    --flavor=woff --layout-features= --no-hinting --desubroutinize
    --output-file=${talmoren_site}/screen.woff
  COMMAND ${CMAKE_COMMAND} -E copy ${talmoren_font_licence} ${talmoren_site}/screen-font-copyright.txt
  DEPENDS ${talmoren_font_source}
  COMMENT "The page's font from DejaVu Sans Mono"
  VERBATIM)

set(talmoren_site_files index.html page.js page.css)
set(talmoren_site_copies)
foreach(f IN LISTS talmoren_site_files)
  add_custom_command(OUTPUT ${talmoren_site}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${talmoren_site_sources}/${f} ${talmoren_site}/${f}
    DEPENDS ${talmoren_site_sources}/${f}
    VERBATIM)
  list(APPEND talmoren_site_copies ${talmoren_site}/${f})
endforeach()
add_custom_target(talmoren_site ALL DEPENDS ${talmoren_site_copies} ${talmoren_site}/screen.woff
  ${talmoren_site}/screen-font-copyright.txt)
add_dependencies(talmoren_site talmoren_page)
