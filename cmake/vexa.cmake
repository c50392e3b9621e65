# One precompiled header shared by every test program: GoogleTest, GoogleMock, nlohmann-json and
# fmt are parsed once instead of once per test file. The test targets link the same libraries, so
# their compile definitions match the header's and it stays valid for all of them.
add_library(vexa_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_link_libraries(vexa_test_pch PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json fmt::fmt
                      Threads::Threads vexa_warnings)
target_precompile_headers(vexa_test_pch PRIVATE
  <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <fmt/format.h>
  <algorithm> <chrono> <filesystem> <functional> <map> <memory> <optional> <string> <string_view>
  <thread> <vector>)

# vexa_add_test(NAME <name> LABELS <label...> SOURCES <src...> LIBS <lib...>)
# Builds one GoogleTest program and registers its cases with CTest under the given labels.
function(vexa_add_test)
  cmake_parse_arguments(T "" "NAME" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                        nlohmann_json::nlohmann_json fmt::fmt Threads::Threads vexa_warnings)
  target_precompile_headers(${T_NAME} REUSE_FROM vexa_test_pch)
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()
