/*
 * Builds the logger's state in `init` and publishes it through an atomic pointer, so `enabled` and
 * `emit` read it without a lock. A state holds the filter, the descriptor and the colour choice,
 * built from `Options` and the environment. `emit` formats a line and `write_all` writes it while
 * holding a mutex, so lines from different threads never interleave. Before the first `init` the
 * pointer is null and nothing passes.
 */
#include "vexa/log.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>
#include <mutex>

#include <fmt/format.h>

#include "vexa/utf8.hpp"

namespace vexa::log {
namespace {

// Not changed after `init` publishes it.
struct State {
  Filter filter;
  int fd = 2;
  bool color = true;
};

// Installed once per `init` and never freed: other threads may still read an older state while a
// test re-initialises, and a program initialises once. Every state stays reachable from this list.
std::atomic<const State*> g_state{nullptr};
// Held for a whole `write_all`, so a line written in several partial writes is never split by
// another thread's line.
std::mutex g_write_mutex;
std::mutex g_states_mutex;
// Created with `new` and never deleted, so the list and the states it owns are never destroyed,
// even at exit.
auto* const g_states = new std::vector<std::unique_ptr<const State>>();

void write_all(int fd, std::string_view text) {
  std::lock_guard lock(g_write_mutex);
  while (!text.empty()) {
    // `::write` may take fewer bytes than offered; the loop resumes at the remainder.
    const auto n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      // A write interrupted by a signal is retried.
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log stream
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string timestamp_now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto secs = time_point_cast<seconds>(now);
  // The microseconds below the whole second, taken from the time truncated to seconds.
  const auto micros = duration_cast<microseconds>(now - secs).count();
  const std::time_t t = system_clock::to_time_t(secs);
  std::tm tm{};
  // `gmtime_r` gives UTC, which is why the stamp ends in "Z".
  gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
}

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[35m";
  }
  return "";
}

}  // namespace

std::string format_line(std::string_view timestamp, Level level, std::string_view target,
                        std::string_view message, bool color) {
  // `{:>5}` right-aligns the level to width five, so "INFO" becomes " INFO" and the line shows two
  // spaces before it.
  if (!color) return fmt::format("{} {:>5} {}: {}\n", timestamp, level_name(level), target, message);
  constexpr std::string_view dim = "\x1b[2m", reset = "\x1b[0m";
  // The time stamp and target are dimmed, the level takes its own colour sequence, and each is
  // followed by a reset.
  return fmt::format("{}{}{} {}{:>5}{} {}{}:{} {}\n", dim, timestamp, reset, level_colour(level), level_name(level),
                     reset, dim, target, reset, message);
}

void init(const Options& options) {
  auto* state = new State;
  state->fd = options.fd;
  // An explicit colour setting wins. Otherwise NO_COLOR set to an empty string still leaves colour
  // on.
  if (options.color) {
    state->color = *options.color;
  } else {
    const char* no_color = std::getenv("NO_COLOR");
    state->color = !(no_color && *no_color);
  }

  // With no variable name, no variable is read and the default filter applies.
  const char* raw = options.filter_env.empty() ? nullptr : std::getenv(options.filter_env.c_str());
  std::string report;
  bool use_default = raw == nullptr || !vexa::is_valid_utf8(raw);
  if (!use_default) {
    ParsedFilter parsed = parse_filter(raw);
    // Under UseDefault, one bad piece discards the whole parsed filter and nothing is reported.
    if (!parsed.rejected.empty() && options.on_invalid == InvalidDirectives::UseDefault) {
      use_default = true;
    } else {
      for (const auto& [directive, reason] : parsed.rejected) {
        report += fmt::format("ignoring `{}`: {}\n", directive, reason);
      }
      state->filter = std::move(parsed.filter);
    }
  }
  // Pieces of `default_filter` that do not parse are dropped without any report.
  if (use_default) state->filter = parse_filter(options.default_filter).filter;
  for (const auto& text : options.forced_directives) {
    // A forced directive that does not parse is silently dropped.
    if (auto d = parse_directive(text)) state->filter.add(std::move(*d));
  }

  // The report goes to the new descriptor before the state is published, whatever the filter
  // allows.
  if (!report.empty()) write_all(state->fd, report);
  {
    std::lock_guard lock(g_states_mutex);
    g_states->emplace_back(state);
  }
  // The release store pairs with the acquire loads in `enabled` and `emit`, so readers see a fully
  // built filter.
  g_state.store(state, std::memory_order_release);
}

bool enabled(Level level, std::string_view target) {
  const State* state = g_state.load(std::memory_order_acquire);
  return state && state->filter.enabled(level, target);
}

void emit(Level level, std::string_view target, std::string_view message) {
  const State* state = g_state.load(std::memory_order_acquire);
  if (!state) return;
  write_all(state->fd, format_line(timestamp_now(), level, target, message, state->color));
}

}  // namespace vexa::log
