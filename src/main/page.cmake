# The page: both effects as one WebAssembly program for the browser (make web).
# Built with emcmake; the program, its JavaScript and the page land in WEB_OUTPUT.
set(WEB_OUTPUT ${CMAKE_BINARY_DIR}/page CACHE PATH "where the page is written")

# The page's canvas and clock; the adapter, the effects and the command line are the
# libraries every build has.
add_library(page_display STATIC
  src/displays/page/browser_backend.cpp
  src/displays/page/browser_clock.cpp
  src/displays/page/page_screen.cpp
  src/displays/page/picture_text.cpp
  src/displays/window_drawing/scaler.cpp
  src/displays/window_drawing/window_painter.cpp)
target_link_libraries(page_display PUBLIC adapter command_line)
# The painter's row loops with WebAssembly's 128-bit vectors: a third of the time without.
set_source_files_properties(src/displays/window_drawing/scaler.cpp src/displays/window_drawing/window_painter.cpp
  PROPERTIES COMPILE_OPTIONS -msimd128)

option(WEB_ASYNCIFY "Let the effects' waits give the page its turn through Asyncify" ON)

# The bridge's functions are written in JavaScript and reach the link only from an object of
# the program itself: nothing in a library would pull them in.
add_executable(effects src/main/page_main.cpp src/main/page_request.cpp src/displays/page/page_bridge.cpp)
target_link_libraries(effects PRIVATE programs page_display)
target_link_options(effects PRIVATE
  -fexceptions
  -sENVIRONMENT=web
  -sEXIT_RUNTIME=0
  -sEXPORTED_FUNCTIONS=['_main','_page_layout','_page_paint']
  -sINITIAL_MEMORY=16777216
  -sALLOW_MEMORY_GROWTH)
if(WEB_ASYNCIFY)
  # Asyncify instruments every function that may be on the stack when the page gets its
  # turn, and through virtual calls that is nearly all; the code that never waits (the
  # command line, the standard library, Real6, the picture text and the painting of the
  # canvas, which the page calls between the program's turns) is taken out of it, which
  # makes the program a third smaller and trails' loop faster. A wait reached
  # through code on this list would stop the page with "unreachable": the live tests see it.
  target_link_options(effects PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sASYNCIFY_IMPORTS=['page_wait','page_yield_if_busy']
    -sASYNCIFY_REMOVE=['ParseCommandLine*','std::*','Real6*','PictureText*','Base64*','page_paint','RecolourMap*'])
endif()
set_target_properties(effects PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${WEB_OUTPUT})

# The page itself: the project's own HTML and scripts beside the program, its manifest for
# installing it as an app, and the icons that manifest names.
set(page_icons)
foreach(effect plasma trails)
  foreach(size 48 128 256)
    list(APPEND page_icons COMMAND ${CMAKE_COMMAND} -E copy_if_different
         ${CMAKE_SOURCE_DIR}/desktop/icons/${size}x${size}/apps/${effect}.png ${WEB_OUTPUT}/icons/${effect}-${size}.png)
  endforeach()
endforeach()
add_custom_target(page ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/src/displays/page/index.html
          ${CMAKE_SOURCE_DIR}/src/displays/page/page.js ${CMAKE_SOURCE_DIR}/src/displays/page/drawing_choice.js
          ${CMAKE_SOURCE_DIR}/src/displays/page/service_worker.js
          ${CMAKE_SOURCE_DIR}/src/displays/page/manifest.webmanifest ${WEB_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_OUTPUT}/icons
  ${page_icons}
  DEPENDS effects)
