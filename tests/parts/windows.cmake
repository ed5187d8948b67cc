# Windows platform layer: real Win32 calls (under wine on the build machine).
# The test and its helper programs share one folder, which is then the
# "program folder" of the test run.
if(NOT WIN32)
  return()
endif()

set(ORVANTA_WTEST_DIR "${CMAKE_BINARY_DIR}/wtest")

# Stands in for a started program: reports how it was started, then waits.
add_executable(orvanta_wtest_sleeper windows/helpers/sleeper.cpp)
target_link_libraries(orvanta_wtest_sleeper PRIVATE orvanta_platform_win)
# A top-level window titled with its own full path that quits on "q".
add_executable(orvanta_wtest_window WIN32 windows/helpers/window.cpp)
target_link_libraries(orvanta_wtest_window PRIVATE orvanta_platform_win)

# A console program that reports the keys it reads, as ffmpeg reads "q".
add_executable(orvanta_wtest_console windows/helpers/console.cpp)
target_link_options(orvanta_wtest_console PRIVATE -municode)
# Another run of the program, starting lines through the build's ProcessControl.
add_executable(orvanta_wtest_run WIN32 windows/helpers/run.cpp)
target_link_libraries(orvanta_wtest_run PRIVATE orvanta_platform_win)

file(GLOB TEST_WINDOWS_SOURCES CONFIGURE_DEPENDS windows/*.cpp windows/*.h)
add_executable(test_windows ${TEST_WINDOWS_SOURCES})
target_link_libraries(test_windows PRIVATE orvanta_platform_win ole32 GTest::gtest_main)
add_dependencies(test_windows orvanta_wtest_sleeper orvanta_wtest_window orvanta_wtest_console orvanta_wtest_run)
set_target_properties(test_windows orvanta_wtest_sleeper orvanta_wtest_window orvanta_wtest_console orvanta_wtest_run
                      PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ORVANTA_WTEST_DIR}")
gtest_discover_tests(test_windows DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY "${ORVANTA_WTEST_DIR}"
                     PROPERTIES LABELS windows)
