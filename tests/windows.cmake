# The Windows build's tests, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR, with a private
# prefix in the build folder: tests/e2e/windows_wine.sh). GoogleTest is built from Debian's sources.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set(WINDOWS_TESTS ${CMAKE_SOURCE_DIR}/tests)
set(WINE ${WINDOWS_TESTS}/e2e/windows_wine.sh)

# The unit tests that need no Linux library (giflib reads the GIF tests' files back: the
# recordings are compared with the Linux build's byte for byte instead), one entry.
add_executable(unit_tests
  ${WINDOWS_TESTS}/numeric_test.cpp
  ${WINDOWS_TESTS}/vga_test.cpp
  ${WINDOWS_TESTS}/refresh_loop_test.cpp
  ${WINDOWS_TESTS}/picture_test.cpp
  ${WINDOWS_TESTS}/plasma_test.cpp
  ${WINDOWS_TESTS}/trails_test.cpp
  ${WINDOWS_TESTS}/fast_path_test.cpp
  ${WINDOWS_TESTS}/options_test.cpp
  ${WINDOWS_TESTS}/scaler_test.cpp
  ${WINDOWS_TESTS}/window_painter_test.cpp
  ${WINDOWS_TESTS}/monitor_fit_test.cpp
  ${WINDOWS_TESTS}/soft_extended_test.cpp
  ${WINDOWS_TESTS}/windows_saver_arguments_test.cpp
  ${WINDOWS_TESTS}/windows_sine_test.cpp)
target_include_directories(unit_tests PRIVATE ${WINDOWS_TESTS})
target_link_libraries(unit_tests PRIVATE programs shell gtest_main)
target_compile_definitions(unit_tests PRIVATE GOLDEN_DIR="${WINDOWS_TESTS}/golden")
add_test(NAME windows_unit_tests COMMAND ${WINE} $<TARGET_FILE:unit_tests>)
set_tests_properties(windows_unit_tests PROPERTIES LABELS windows TIMEOUT 300 SKIP_RETURN_CODE 77)

# Whole runs against the Linux build's (-DX87_REFERENCE_BUILD): the same digests.
add_executable(trails_whole_run ${WINDOWS_TESTS}/whole_run.cpp)
target_link_libraries(trails_whole_run PRIVATE trails_effect outputs)
target_include_directories(trails_whole_run PRIVATE ${WINDOWS_TESTS})
set(X87_REFERENCE_BUILD "" CACHE PATH "The Linux build whose programs and trails_whole_run are the reference")
if(X87_REFERENCE_BUILD)
  foreach(seed 1 2026 4000000000)
    add_test(NAME windows_trails_against_x87_${seed}
             COMMAND ${WINDOWS_TESTS}/whole_run_against.sh ${WINE},--text,$<TARGET_FILE:trails_whole_run>
                     ${X87_REFERENCE_BUILD}/tests/trails_whole_run ${seed} 0 300000)
    set_tests_properties(windows_trails_against_x87_${seed} PROPERTIES LABELS windows TIMEOUT 300)
  endforeach()
  # Every golden picture, both trails paths and a GIF recording, byte for byte the Linux build's.
  add_test(NAME windows_headless COMMAND ${WINDOWS_TESTS}/e2e/windows_headless.sh ${CMAKE_BINARY_DIR}
                                         ${X87_REFERENCE_BUILD} ${WINDOWS_TESTS}/golden)
  set_tests_properties(windows_headless PROPERTIES LABELS windows TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()

# Under Xvfb with Wine: the window of its own and its keys; /s full screen until a key, /p inside
# a test program's window until it goes away, and the settings dialog's speed read by /s.
add_executable(windows_parent ${WINDOWS_TESTS}/e2e/windows_parent.c)
if(X87_REFERENCE_BUILD)
  add_test(NAME windows_display COMMAND ${WINDOWS_TESTS}/e2e/windows_display.sh ${CMAKE_BINARY_DIR} ${X87_REFERENCE_BUILD}
                                       ${WINDOWS_TESTS}/golden)
  set_tests_properties(windows_display PROPERTIES LABELS windows RESOURCE_LOCK xvfb TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()
