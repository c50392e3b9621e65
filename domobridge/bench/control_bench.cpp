// The log paths of ha_get_logs: the error log read as a stream of 10^4, 10^5 and 10^6 lines
// (split, filtered by level and search with Unicode lower-casing, tail kept), and the logbook paged on
// this side at 5,000 and 50,000 entries. Both must grow linearly with the input.
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "tools/control/logs.hpp"

namespace {

using nlohmann::ordered_json;

// An error log as Home Assistant writes it: time, level, thread, logger and message; a few lines in
// other scripts so that lower-casing leaves the ASCII path now and then.
std::string generate_log(std::size_t lines) {
  static const std::vector<std::string> levels = {"INFO", "WARNING", "ERROR", "DEBUG"};
  static const std::vector<std::string> loggers = {"homeassistant.core", "homeassistant.components.zha",
                                                   "homeassistant.components.mqtt", "custom_components.hacs"};
  static const std::vector<std::string> messages = {
      "Setup of domain zha took 2.3 seconds", "Error doing job: Task exception was never retrieved",
      "Zigbee device 00:11:22:33 did not answer", "Connection lost to broker, reconnecting",
      "Température du salon: capteur indisponible", "Ошибка: устройство недоступно"};
  std::mt19937 rng(7);
  std::string log;
  log.reserve(lines * 110);
  for (std::size_t i = 0; i < lines; ++i) {
    log += "2024-05-01 10:00:";
    log += std::to_string(10 + i % 50);
    log += ".123 ";
    log += levels[rng() % levels.size()];
    log += " (MainThread) [";
    log += loggers[rng() % loggers.size()];
    log += "] ";
    log += messages[rng() % messages.size()];
    log += " #";
    log += std::to_string(i);
    log += '\n';
  }
  return log;
}

const std::string& log_of_size(std::size_t lines) {
  static std::vector<std::pair<std::size_t, std::string>> cache;
  for (const auto& [n, log] : cache)
    if (n == lines) return log;
  cache.emplace_back(lines, generate_log(lines));
  return cache.back().second;
}

// The whole error-log path after the transfer: pieces as the HTTP client hands them over.
void run_tail(benchmark::State& state, std::optional<std::string> level, std::optional<std::string> search) {
  const std::string& log = log_of_size(static_cast<std::size_t>(state.range(0)));
  constexpr std::size_t kPiece = 16 * 1024;
  for (auto _ : state) {
    domobridge::tools::logs::LogTail tail(20, level, search);
    for (std::size_t at = 0; at < log.size(); at += kPiece) tail.feed(std::string_view(log).substr(at, kPiece));
    tail.finish();
    std::string joined = tail.joined();
    benchmark::DoNotOptimize(joined);
    benchmark::DoNotOptimize(tail.total_lines());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}

void BM_ErrorLogTail(benchmark::State& state) { run_tail(state, std::nullopt, std::nullopt); }
void BM_ErrorLogLevelAndSearch(benchmark::State& state) { run_tail(state, "error", "zigbee"); }

BENCHMARK(BM_ErrorLogTail)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErrorLogLevelAndSearch)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

ordered_json generate_logbook(std::size_t count) {
  static const std::vector<std::string> rooms = {"Kitchen", "Salon", "Bedroom", "Office", "Garage", "Chambre"};
  ordered_json entries = ordered_json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& room = rooms[i % rooms.size()];
    entries.push_back({{"when", "2024-05-01T10:00:00.123456+00:00"},
                       {"name", room + " light " + std::to_string(i)},
                       {"message", i % 3 ? "turned on" : "turned off"},
                       {"entity_id", "light.room_" + std::to_string(i)},
                       {"state", i % 3 ? "on" : "off"},
                       {"domain", "light"},
                       {"context_id", "01HX" + std::to_string(i)},
                       {"context_user_id", "8a1b2c3d"},
                       {"icon", "mdi:lightbulb"}});
  }
  return entries;
}

// Search, count, page and compact one logbook answer.
void BM_LogbookPage(benchmark::State& state) {
  const ordered_json entries = generate_logbook(static_cast<std::size_t>(state.range(0)));
  const std::optional<std::string> search = "kitchen";
  for (auto _ : state) {
    auto page = domobridge::tools::logs::page_logbook(entries, search, 100, 20, true);
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_LogbookPage)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
