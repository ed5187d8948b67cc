# Benchmarks: only with -DORVANTA_BENCH=ON (scripts/bench). Every file in
# tests/bench/ goes into one program that prints its figures; they are not
# tests and never run with ctest.
if(NOT ORVANTA_BENCH OR ORVANTA_CORE_ONLY)
  return()
endif()
find_package(benchmark REQUIRED)
file(GLOB ORVANTA_BENCH_SOURCES CONFIGURE_DEPENDS tests/bench/*.cpp)
add_executable(orvanta_bench ${ORVANTA_BENCH_SOURCES} tests/support/main_window_fixture.cpp)
target_include_directories(orvanta_bench PRIVATE tests/support)
target_link_libraries(orvanta_bench PRIVATE orvanta_gui benchmark::benchmark)
