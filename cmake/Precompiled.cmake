# Build-time helpers for targets that are compiled many files at a time.

# Precompiled headers: the heavy third-party headers (nlohmann/json, fmt,
# GoogleTest, cpp-httplib) are parsed once per target instead of once per
# source file.
set(QUON_PCH_HEADERS
  <algorithm> <chrono> <expected> <functional> <map> <memory> <optional>
  <string> <string_view> <vector>
  <fmt/format.h> <nlohmann/json.hpp>)

# For the client's library: the standard headers, fmt and nlohmann/json.
function(quon_precompile target)
  target_precompile_headers(${target} PRIVATE ${QUON_PCH_HEADERS} ${ARGN})
endfunction()

# For test programs: the same plus GoogleTest and cpp-httplib. Test code runs
# the optimised library but need not be optimised itself: at -O0 with line
# tables only it compiles about twice as fast, and backtraces still name lines.
function(quon_test_target target)
  target_precompile_headers(${target} PRIVATE ${QUON_PCH_HEADERS}
    <gtest/gtest.h> <gmock/gmock.h> <httplib.h>)
  # cpp-httplib's header needs the feature flags its library was built with.
  target_link_libraries(${target} PRIVATE quon::deps)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0 -g1)
  endif()
endfunction()
