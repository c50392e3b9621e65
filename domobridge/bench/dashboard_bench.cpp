// Speed of the dashboard tools' own work over a generated dashboard of about 1 MiB: the content hash
// (computed on every read and write; the hash streams the canonical text, which is also timed alone
// as a text), the compact size of a read, and a wildcard card search with and without copies of the
// matched cards.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "tools/automation/dashboards.hpp"
#include "vexa/json_text.hpp"

namespace {

namespace dashboards = domobridge::tools::dashboards;
using nlohmann::ordered_json;

ordered_json card(std::size_t i) {
  const std::string room = "room_" + std::to_string(i % 37);
  return {{"type", i % 3 == 0 ? "tile" : (i % 3 == 1 ? "entities" : "markdown")},
          {"entity", "light." + room + "_ceiling_" + std::to_string(i)},
          {"name", "Plafonnier — pièce " + std::to_string(i)},
          {"icon", "mdi:lightbulb"},
          {"tap_action", {{"action", "toggle"}}},
          {"entities", {"sensor." + room + "_temperature", {{"entity", "sensor." + room + "_humidity"}}}},
          {"state_color", true},
          {"opacity", 0.25 * static_cast<double>(i % 4)},
          {"columns", static_cast<std::int64_t>(i % 4 + 1)}};
}

// Views of 200 cards, every other one a sections view of four sections, with badges, until the
// compact JSON text reaches 1 MiB.
const ordered_json& dashboard() {
  static const ordered_json config = [] {
    ordered_json c = {{"title", "Home"}, {"views", ordered_json::array()}};
    // The text grows by each view's text and a comma.
    for (std::size_t v = 0, size = vexa::json::dump(c).size(); size < (1u << 20); ++v) {
      ordered_json view = {{"title", "View " + std::to_string(v)},
                           {"badges", {"person.anna", {{"entity", "sun.sun"}}}},
                           {"header", {{"card", {{"type", "markdown"}, {"title", "Header"}}}}}};
      if (v % 2 == 0) {
        view["cards"] = ordered_json::array();
        for (std::size_t i = 0; i < 200; ++i) view["cards"].push_back(card(v * 1000 + i));
      } else {
        view["type"] = "sections";
        view["sections"] = ordered_json::array();
        for (std::size_t s = 0; s < 4; ++s) {
          ordered_json section = {{"cards", ordered_json::array()}};
          for (std::size_t i = 0; i < 50; ++i) section["cards"].push_back(card(v * 1000 + s * 50 + i));
          view["sections"].push_back(section);
        }
      }
      size += vexa::json::dump(view).size() + 1;
      c["views"].push_back(std::move(view));
    }
    return c;
  }();
  return config;
}

void BM_CanonicalJsonAndHash(benchmark::State& state) {
  const ordered_json& config = dashboard();
  for (auto _ : state) benchmark::DoNotOptimize(dashboards::compute_config_hash(config));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * vexa::json::dump(config).size()));
}

void BM_CanonicalJson(benchmark::State& state) {
  const ordered_json& config = dashboard();
  for (auto _ : state) benchmark::DoNotOptimize(dashboards::canonical_json(config));
}

void BM_CompactSize(benchmark::State& state) {
  const ordered_json& config = dashboard();
  for (auto _ : state) benchmark::DoNotOptimize(vexa::json::dump(config).size());
}

void BM_FindCardsWildcard(benchmark::State& state) {
  const ordered_json& config = dashboard();
  const bool with_config = state.range(0) != 0;
  std::size_t found = 0;
  for (auto _ : state) {
    ordered_json matches = dashboards::find_cards(config, "sensor.room_1*_temp*", std::nullopt, std::nullopt, with_config);
    found = matches.size();
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK(BM_CanonicalJsonAndHash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanonicalJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindCardsWildcard)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
