// Entity search scoring over generated installations of 1,000, 10,000 and 50,000 entities: the cost
// of one query must grow linearly with the number of entities.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "generated_home.hpp"
#include "tools/search/search.hpp"
#include "util/fuzzy_search.hpp"
#include "util/state_list.hpp"
#include "vexa/json_text.hpp"

namespace {

using nlohmann::ordered_json;

// Lighter states than the generated home's: the same names, with a state, two attributes and one
// time stamp.
ordered_json generate_states(std::size_t count) {
  std::mt19937 rng(42);
  ordered_json states = ordered_json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const auto [domain, thing, object_id, name] = domobridge::bench::generate_entity(rng, i);
    states.push_back({{"entity_id", domain + "." + object_id},
                      {"state", (i % 2) ? "on" : "off"},
                      {"attributes", {{"friendly_name", name}, {"icon", "mdi:" + thing}}},
                      {"last_changed", "2024-05-01T10:00:00+00:00"}});
  }
  return states;
}

// The states as the search tools read them (records read from the bytes of the answer).
const domobridge::util::StateList& states_of_size(std::size_t count) {
  static std::vector<std::pair<std::size_t, domobridge::util::StateList>> cache;
  for (const auto& [n, states] : cache) {
    if (n == count) return states;
  }
  std::string text = vexa::json::dump(generate_states(count));
  cache.emplace_back(count, std::move(*domobridge::util::StateList::read(text)));
  return cache.back().second;
}

// Reference: reading the id and the friendly name of every state, the least any search must do.
void BM_ReadStates(benchmark::State& state) {
  const auto& states = states_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& s : states) bytes += s.entity_id.size() + s.friendly_name.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetComplexityN(state.range(0));
}

// Exact substring search: every entity's id and name lower-cased and tested, the page summarised.
void BM_ExactSearch(benchmark::State& state) {
  const auto& states = states_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto page = domobridge::tools::search::exact_search_entities(states.records(), "kitchen", 10, 0, false);
    benchmark::DoNotOptimize(page);
  }
  state.SetComplexityN(state.range(0));
}

// Two words that many entities hold: most entities score and are ranked.
void BM_FuzzySearch(benchmark::State& state) {
  const auto& states = states_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto page = domobridge::util::rank_entities(states.records(), "kitchen lamp", 60, 10, 0);
    benchmark::DoNotOptimize(page);
  }
  state.SetComplexityN(state.range(0));
}

// A misspelt word that no entity holds: BM25 finds nothing and every entity goes through the
// character-level typo match.
void BM_FuzzyTypoFallback(benchmark::State& state) {
  const auto& states = states_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto page = domobridge::util::rank_entities(states.records(), "kitchn", 60, 10, 0);
    benchmark::DoNotOptimize(page);
  }
  state.SetComplexityN(state.range(0));
}

// The suggestions computed after a weak fuzzy search.
void BM_SearchSuggestions(benchmark::State& state) {
  const auto& states = states_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto suggestions = domobridge::util::build_search_suggestions(states.records(), "kitchn");
    benchmark::DoNotOptimize(suggestions);
  }
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_ReadStates)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ExactSearch)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_FuzzySearch)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_FuzzyTypoFallback)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_SearchSuggestions)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
