# Fuzz targets: only with -DORVANTA_FUZZ=ON and clang (libFuzzer + AddressSanitizer).
if(NOT ORVANTA_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ORVANTA_FUZZ needs clang (configure with CXX=clang++)")
endif()

# The UTF-8 and JSON sources are compiled into the target itself so that they
# carry the fuzzer's coverage instrumentation; the regular core library stays
# untouched.
add_executable(datagram_fuzz
  tests/fuzz/datagram_fuzz.cpp
  src/core/datagram.cpp
  src/core/json_document.cpp
  src/core/utf8.cpp)
target_include_directories(datagram_fuzz PRIVATE src)
target_include_directories(datagram_fuzz SYSTEM PRIVATE "${ORVANTA_THIRD_PARTY}")
target_compile_options(datagram_fuzz PRIVATE -g -O1 -fsanitize=fuzzer,address)
target_link_options(datagram_fuzz PRIVATE -fsanitize=fuzzer,address)
