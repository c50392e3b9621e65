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

# vexa_add_fuzz_target(NAME <name> SOURCES <src...> LIBS <lib...> CORPUS <dir>)
# Builds a fuzz target: SOURCES define `extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t)`
# and CORPUS is a committed folder of seed inputs (add crash and time-out findings there too, so
# that every later build replays them).
# - With the `fuzz` preset (clang, VEXA_FUZZ=ON) the target is a libFuzzer program. Fuzz with, e.g.
#     mkdir -p /tmp/new && build/fuzz/.../<name> /tmp/new <corpus> -max_total_time=600 -timeout=1
#   (new inputs go to the first folder, so the committed corpus stays small).
# - In every other build (GCC) the same harness gets a main that runs each corpus file once.
# Either way CTest runs the whole corpus once under the label `fuzz`, and the target joins
# `fuzz_targets`, which the fuzz build preset builds.
if(NOT TARGET fuzz_targets)
  add_custom_target(fuzz_targets)
endif()

function(vexa_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(VEXA_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME} -runs=0 ${F_CORPUS})
  else()
    add_executable(${F_NAME} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME} ${F_CORPUS})
  endif()
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} vexa_warnings)
  set_tests_properties(${F_NAME}_corpus PROPERTIES LABELS fuzz)
  add_dependencies(fuzz_targets ${F_NAME})
endfunction()

# vexa_add_fuzz_harness(NAME <name> HARNESS <stem> LIBS <lib...>)
# vexa_add_fuzz_target for the usual layout of a fuzz folder: the harness is <stem>_fuzz.cpp and its
# seed inputs are in corpus/<stem>, both beside the calling CMakeLists.txt.
function(vexa_add_fuzz_harness)
  cmake_parse_arguments(H "" "NAME;HARNESS" "LIBS" ${ARGN})
  vexa_add_fuzz_target(NAME ${H_NAME}
    SOURCES ${H_HARNESS}_fuzz.cpp
    LIBS ${H_LIBS}
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${H_HARNESS})
endfunction()

# vexa_add_benchmark(NAME <name> SOURCES <src...> LIBS <lib...> SMOKE_ARGS <arg...> [TIMEOUT <seconds>])
# Builds one Google Benchmark program and registers `<name>_smoke`, one short run with SMOKE_ARGS
# under the label `bench`, so that CI notices a benchmark that no longer runs. Figures come from
# running the program by hand; no test asserts on time.
function(vexa_add_benchmark)
  cmake_parse_arguments(B "" "NAME;TIMEOUT" "SOURCES;LIBS;SMOKE_ARGS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark vexa_warnings)
  add_test(NAME ${B_NAME}_smoke COMMAND ${B_NAME} ${B_SMOKE_ARGS})
  set_tests_properties(${B_NAME}_smoke PROPERTIES LABELS bench)
  if(B_TIMEOUT)
    set_tests_properties(${B_NAME}_smoke PROPERTIES TIMEOUT ${B_TIMEOUT})
  endif()
endfunction()
