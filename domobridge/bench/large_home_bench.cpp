// From the bytes of Home Assistant's answers to the text of the tool's answer, for installations of
// 1,000, 10,000 and 50,000 entities: the exact, fuzzy and area modes of ha_search_entities and
// ha_get_overview. The time Home Assistant takes to send the bytes is not part of it; the time-zone
// request of the search modes is replaced by a fixed note. The registries start as the text of the
// WebSocket messages that carry them.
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
  // The messages that answer the three registry list commands.
  std::string area_frame, device_frame, entity_frame;
};

std::string result_frame(std::uint64_t id, const Json& result) {
  return R"({"id":)" + std::to_string(id) + R"(,"type":"result","success":true,"result":)" + vexa::json::dump(result) + "}";
}

const Home& home_of_size(std::size_t count) {
  static std::vector<std::pair<std::size_t, Home>> cache;
  for (const auto& [n, home] : cache) {
    if (n == count) return home;
  }
  const Json states = domobridge::bench::generate_states(count);
  const domobridge::bench::GeneratedRegistries registries = domobridge::bench::generate_registries(states);
  cache.emplace_back(count, Home{vexa::json::dump(states), domobridge::bench::generate_services_text(),
                                 result_frame(5, registries.areas), result_frame(6, registries.devices),
                                 result_frame(7, registries.entities)});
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

// What the WebSocket client does with the bytes of a registry list message (copied out of its
// buffer with room after them), and what the tools then read.
template <class Entry>
domobridge::util::RegistryList<Entry> registry_from_frame(const std::string& frame, std::uint64_t id) {
  std::string message;
  message.reserve(frame.size() + domobridge::ha::ResultText::kPadding);
  message = frame;
  vexa::Result<domobridge::ha::ResultText> text = *domobridge::ha::ResultText::of_message(message, id);
  return search::registry_or_empty<Entry>(text);
}

search::RegistryLists registries_from_frames(const Home& home) {
  return {registry_from_frame<domobridge::util::AreaEntry>(home.area_frame, 5),
          registry_from_frame<domobridge::util::DeviceEntry>(home.device_frame, 6),
          registry_from_frame<domobridge::util::EntityEntry>(home.entity_frame, 7)};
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

// The small sources of the overview, as the clients hand them over.
search::OverviewSources other_sources() {
  search::OverviewSources sources;
  sources.config = {{"version", "2024.5.0"}, {"location_name", "Home"}, {"time_zone", "Europe/Paris"}};
  sources.notifications = Json::array();
  sources.repairs = {{"issues", Json::array()}};
  return sources;
}

std::string overview_answer(const Home& home, std::string states_text, search::OverviewSources& sources,
                            const params::GetOverviewParams& p) {
  const domobridge::util::StateList states = read_states(std::move(states_text));
  sources.services = parse_answer(home.services_text);
  const search::RegistryLists registries = registries_from_frames(home);
  return answer_text(search::build_overview(states, registries, sources, p, "http://ha.local:8123"));
}

std::string area_answer(const Home& home, std::string states_text, const params::SearchEntitiesParams& p) {
  const search::RegistryLists registries = registries_from_frames(home);
  auto answer = search::answer_in_area(registries, p, 60, [&] { return vexa::Result<domobridge::util::StateList>(read_states(std::move(states_text))); });
  return answer_text(std::move(*answer));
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

// Reference: the entity registry (the largest answer the overview and the area search get over the
// WebSocket) from the bytes of its message to the form the tools read.
void BM_EntityRegistryFromBytes(benchmark::State& state) {
  const Home& home = home_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto registry = registry_from_frame<domobridge::util::EntityEntry>(home.entity_frame, 7);
    benchmark::DoNotOptimize(registry);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * home.entity_frame.size()));
}

// Reference: the three registries from the bytes of their messages to the form the tools read.
void BM_RegistriesFromBytes(benchmark::State& state) {
  const Home& home = home_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto registries = registries_from_frames(home);
    benchmark::DoNotOptimize(registries);
  }
  state.SetComplexityN(state.range(0));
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

// Area mode: the entities of the kitchen (a twelfth of all), listed, or ranked against two words.
void BM_AreaSearchAnswer(benchmark::State& state) {
  const Home& home = home_of_size(static_cast<std::size_t>(state.range(0)));
  params::SearchEntitiesParams p;
  p.area_filter = "kitchen";
  if (state.range(1) == 1) p.query = "ceiling lamp";
  for (auto _ : state) {
    auto text = area_answer(home, body_copy(state, home.states_text), p);
    benchmark::DoNotOptimize(text);
  }
  set_counters(state, home);
}

// The overview at its default level minimal (ten sampled entities per domain), at level standard (a
// budget of 200 entities shared among the domains) and at level full.
void BM_OverviewAnswer(benchmark::State& state) {
  const Home& home = home_of_size(static_cast<std::size_t>(state.range(0)));
  params::GetOverviewParams p;
  if (state.range(1) == 1) p.detail_level = "standard";
  if (state.range(1) == 2) p.detail_level = "full";
  search::OverviewSources sources = other_sources();
  for (auto _ : state) {
    auto text = overview_answer(home, body_copy(state, home.states_text), sources, p);
    benchmark::DoNotOptimize(text);
  }
  set_counters(state, home);
}

}  // namespace

BENCHMARK(BM_StatesFromBytes)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_EntityRegistryFromBytes)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_RegistriesFromBytes)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ExactSearchAnswer)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_FuzzySearchAnswer)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_AreaSearchAnswer)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->ArgNames({"entities", "query"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewAnswer)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1, 2}})
    ->ArgNames({"entities", "level"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
