// A deep search of a home whose automations and scripts have their configurations read one by one
// over the WebSocket (Home Assistant has no bulk path for them), against the fake Home Assistant on
// loopback: the cost on domobridge's side of 100 to 3,000 configuration commands, pooled connections
// and the scoring of every configuration. (Against the real Home Assistant the real-peer test prints
// the figure of a home of a few hundred.)
#include <memory>
#include <string>
#include <unordered_map>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/pool.hpp"
#include "client/rest.hpp"
#include "config.hpp"
#include "fake_ha/fake_ha.hpp"
#include "tools/search/search.hpp"
#include "vexa/http.hpp"

namespace {

using vexa::testing::FakeHa;
using Json = nlohmann::ordered_json;

Json automation_config(std::size_t i) {
  return Json::parse(fmt::format(R"j({{"id":"bench_{0}","alias":"Bench automation {0}",
      "triggers":[{{"trigger":"state","entity_id":"binary_sensor.motion_{0}","to":"on"}}],
      "actions":[{{"action":"light.turn_on","target":{{"entity_id":"light.room_{0}"}}}},
                 {{"action":"notify.notify","data":{{"message":"bench marker {0}"}}}}],"mode":"single"}})j",
                                 i));
}

void BM_DeepSearchOverWebSocket(benchmark::State& st) {
  const auto count = static_cast<std::size_t>(st.range(0));
  FakeHa ha;
  // Shared, and by entity id in a hash map: the fake copies a handler for every command it answers.
  auto configs = std::make_shared<std::unordered_map<std::string, Json>>();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string entity_id = fmt::format("automation.bench_{}", i);
    ha.set_state({{"entity_id", entity_id},
                  {"state", "on"},
                  {"attributes", {{"id", fmt::format("bench_{}", i)}, {"friendly_name", fmt::format("Bench {}", i)}}}});
    (*configs)[entity_id] = automation_config(i);
  }
  ha.on_command("automation/config", [configs](const FakeHa::WsCommand& c) {
    const std::string entity_id = c.message.value("entity_id", "");
    auto found = configs->find(entity_id);
    if (found == configs->end()) return FakeHa::WsReply::error("not_found", "Entity not found");
    return FakeHa::WsReply::result({{"config", found->second}});
  });
  const domobridge::RestClient rest(ha.url(), ha.token(), 30, std::make_shared<vexa::http::Client>(), 0);
  const domobridge::WsPool ws(ha.ws_url(), ha.token());
  const domobridge::HaConfig config;
  domobridge::tools::params::DeepSearchParams p;
  p.query = "bench marker";
  p.search_types = std::vector<std::string>{"automation"};
  for (auto _ : st) {
    auto out = domobridge::tools::search::deep_search(rest, ws, config, p);
    if (!out || (*out)["total_matches"] != count) st.SkipWithError("not every configuration was searched");
    benchmark::DoNotOptimize(out);
    ha.clear_records();
  }
}

}  // namespace

BENCHMARK(BM_DeepSearchOverWebSocket)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
