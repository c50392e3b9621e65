// From the bytes of Home Assistant's answers to the text of the tool's answer, for installations of
// 1,000, 10,000 and 50,000 entities: the exact and fuzzy modes of ha_search_entities and
// ha_get_overview. The time Home Assistant takes to send the bytes is not part of it; the time-zone
// request of the search modes is replaced by a fixed note. The registries of the overview come from
// the WebSocket client already parsed, so they are built once outside the timed loop.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "error.hpp"
#include "generated_home.hpp"
#include "tools/search/overview.hpp"
#include "tools/search/search.hpp"
#include "vexa/json_text.hpp"

namespace {

using domobridge::tools::search::Json;
namespace search = domobridge::tools::search;
namespace params = domobridge::tools::params;

struct Home {
  std::string states_text;
  std::string services_text;
  domobridge::bench::GeneratedRegistries registries;
};

const Home& home_of_size(std::size_t count) {
  static std::vector<std::pair<std::size_t, Home>> cache;
  for (const auto& [n, home] : cache) {
    if (n == count) return home;
  }
  const Json states = domobridge::bench::generate_states(count);
  cache.emplace_back(count, Home{vexa::json::dump(states), domobridge::bench::generate_services_text(),
                                 domobridge::bench::generate_registries(states)});
  return cache.back().second;
}

// What RestClient does with the bytes of an answer.
Json parse_answer(const std::string& body) { return *vexa::json::parse_ordered(body); }

// What RestClient::get_state_list does with the bytes of the state list (which it owns).
domobridge::util::StateList read_states(std::string body) { return std::move(*domobridge::util::StateList::read(body)); }

// The HTTP client hands over a body of its own, grown by appending (so with room after its end);
// copying the generated one is not timed.
std::string body_copy(benchmark::State& state, const std::string& body) {
  state.PauseTiming();
  std::string copy;
  copy.reserve(body.size() + body.size() / 2);
  copy = body;
  state.ResumeTiming();
  return copy;
}

std::string answer_text(Json value) { return *domobridge::tool_json_result(value); }

Json with_timezone_note(Json data) {
  Json out = Json::object();
  out["data"] = std::move(data);
  out["metadata"] = {{"home_assistant_timezone", "Europe/Paris"},
                     {"timestamp_format", "ISO 8601 (UTC)"},
                     {"note", "All timestamps are in UTC. Home Assistant timezone is Europe/Paris."}};
  return out;
}

std::string search_answer(std::string states_text, const params::SearchEntitiesParams& p) {
  search::StatesAnswer answer = search::answer_from_states(read_states(std::move(states_text)), p, 60);
  return answer_text(answer.with_timezone ? with_timezone_note(std::move(answer.value)) : std::move(answer.value));
}

// The sources of the overview other than the two REST lists, as the WebSocket client hands them over.
search::OverviewSources other_sources(const Home& home) {
  search::OverviewSources sources;
  sources.config = {{"version", "2024.5.0"}, {"location_name", "Home"}, {"time_zone", "Europe/Paris"}};
  sources.entity_registry = home.registries.entities;
  sources.device_registry = home.registries.devices;
  sources.area_registry = home.registries.areas;
  sources.notifications = Json::array();
  sources.repairs = {{"issues", Json::array()}};
  return sources;
}

std::string overview_answer(const Home& home, std::string states_text, search::OverviewSources& sources,
                            const params::GetOverviewParams& p) {
  const domobridge::util::StateList states = read_states(std::move(states_text));
  sources.services = parse_answer(home.services_text);
  return answer_text(search::build_overview(states, sources, p, "http://ha.local:8123"));
}

void set_counters(benchmark::State& state, const Home& home) {
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * home.states_text.size()));
}

// Reference: the bytes of the state list to the form the tools read, and freed again.
void BM_StatesFromBytes(benchmark::State& state) {
  const Home& home = home_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto states = read_states(body_copy(state, home.states_text));
    benchmark::DoNotOptimize(states);
  }
  set_counters(state, home);
}

// Reference, not part of the answers above: the entity registry (the largest answer the overview and
// the area search get over the WebSocket) from its bytes to the JSON tree that client builds.
void BM_EntityRegistryFromBytes(benchmark::State& state) {
  const Home& home = home_of_size(static_cast<std::size_t>(state.range(0)));
  const std::string text = vexa::json::dump(home.registries.entities);
  for (auto _ : state) {
    auto registry = parse_answer(text);
    benchmark::DoNotOptimize(registry);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Exact mode, a word that a twelfth of the entities hold: ten summaries on the page.
void BM_ExactSearchAnswer(benchmark::State& state) {
  const Home& home = home_of_size(static_cast<std::size_t>(state.range(0)));
  params::SearchEntitiesParams p;
  p.query = "kitchen";
  for (auto _ : state) {
    auto text = search_answer(body_copy(state, home.states_text), p);
    benchmark::DoNotOptimize(text);
  }
  set_counters(state, home);
}

// Fuzzy mode, two words that many entities hold.
void BM_FuzzySearchAnswer(benchmark::State& state) {
  const Home& home = home_of_size(static_cast<std::size_t>(state.range(0)));
  params::SearchEntitiesParams p;
  p.query = "kitchen lamp";
  p.exact_match = false;
  for (auto _ : state) {
    auto text = search_answer(body_copy(state, home.states_text), p);
    benchmark::DoNotOptimize(text);
  }
  set_counters(state, home);
}

// The overview at its default level (ten sampled entities per domain) and at level standard (a
// budget of 200 entities shared among the domains).
void BM_OverviewAnswer(benchmark::State& state) {
  const Home& home = home_of_size(static_cast<std::size_t>(state.range(0)));
  params::GetOverviewParams p;
  if (state.range(1) == 1) p.detail_level = "standard";
  search::OverviewSources sources = other_sources(home);
  for (auto _ : state) {
    auto text = overview_answer(home, body_copy(state, home.states_text), sources, p);
    benchmark::DoNotOptimize(text);
  }
  set_counters(state, home);
}

}  // namespace

BENCHMARK(BM_StatesFromBytes)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_EntityRegistryFromBytes)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ExactSearchAnswer)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_FuzzySearchAnswer)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_OverviewAnswer)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->ArgNames({"entities", "standard"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
