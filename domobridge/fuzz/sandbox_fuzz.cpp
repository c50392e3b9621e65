// Fuzz target of the transform sandbox: the input is a program, run (tokenize, parse, execute)
// over a small dashboard. Whatever the program, the run must end with success or a message; on
// success the configuration must still be an object that the bounded JSON parser reads back.
//
// The work, size and time bounds are lower than the defaults so that every input ends well within
// libFuzzer's one-second time-out under the sanitizers and coverage instrumentation, which make
// bulk copies of large texts many times slower; the tests run the default bounds.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/python_sandbox/python_sandbox.hpp"
#include "vexa/json_text.hpp"

namespace {

const char* const kDashboard = R"({"title":"Home","views":[
  {"title":"Main","path":"main","cards":[
    {"type":"tile","entity":"light.kitchen","name":"Kitchen"},
    {"type":"markdown","content":"Hello\nworld"},
    {"type":"entities","entities":["sensor.a",{"entity":"sensor.b","icon":"mdi:x"}]}]},
  {"title":"Other","cards":[],"badges":[1,2.5,-3,null,true]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace domobridge::util::python_sandbox;
  static const nlohmann::ordered_json dashboard = *vexa::json::parse_ordered(kDashboard);
  SandboxLimits limits;
  limits.max_steps = 1'000'000;
  limits.max_value_size = 4 << 20;
  limits.max_live_size = 8 << 20;
  limits.time_limit = std::chrono::milliseconds(500);

  nlohmann::ordered_json config = dashboard;
  const std::string_view program(reinterpret_cast<const char*>(data), size);
  if (run_python_transform(program, config, limits)) {
    if (config != dashboard) {
      std::fprintf(stderr, "configuration changed by a failed run\n");
      std::abort();
    }
    return 0;
  }
  if (!config.is_object() || !vexa::json::parse_ordered(vexa::json::dump(config))) {
    std::fprintf(stderr, "result is not a configuration that reads back\n");
    std::abort();
  }
  return 0;
}
