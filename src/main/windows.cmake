# The Windows build (cmake/x86_64-w64-mingw32.cmake, make windows): both programs as .exe, and
# as .scr screensavers; headless and the Win32 window, PNG through zlib, GIF recordings only.
# Static archives only: zlib's import library would make the programs need zlib1.dll.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

add_library(outputs STATIC ${OUTPUTS_EVERYWHERE} src/outputs/output_file_windows.cpp src/outputs/png_writer_zlib.cpp)
target_link_libraries(outputs PUBLIC adapter PRIVATE ZLIB::ZLIB Threads::Threads)

add_library(displays STATIC
  src/displays/window_drawing/scaler.cpp
  src/displays/window_drawing/window_painter.cpp
  src/displays/windows/saver_arguments.cpp
  src/displays/windows/saver_settings.cpp
  src/displays/windows/windows_window.cpp)
target_link_libraries(displays PUBLIC adapter PRIVATE outputs process gdi32 user32 advapi32)

add_library(shell STATIC
  src/shell/display_chooser_windows.cpp
  src/shell/printed_output.cpp
  src/shell/program.cpp
  src/shell/signals_windows.cpp
  src/shell/test_hooks.cpp)
target_link_libraries(shell PUBLIC displays outputs adapter command_line)

foreach(program plasma trails)
  add_executable(${program} src/main/${program}_main.cpp)
  target_link_libraries(${program} PRIVATE programs shell)
  # The screensaver: the same program, started with the system's arguments (/s, /p, /c), and
  # no console of its own.
  add_executable(${program}_saver WIN32 src/main/saver_main.cpp)
  target_compile_definitions(${program}_saver PRIVATE SAVER_PROGRAM="${program}")
  target_link_libraries(${program}_saver PRIVATE programs shell)
  set_target_properties(${program}_saver PROPERTIES OUTPUT_NAME ${program} SUFFIX .scr)
endforeach()

include(CTest)
if(BUILD_TESTING)
  include(tests/windows.cmake)
endif()
