#pragma once
// Logging: one text line per event (time stamp, level, target, message) written to standard error
// (or another descriptor the program chooses), selected by a filter that the program takes from an
// environment variable of its own.
//
//   VLOG_INFO("domobridge", "Connecting to Home Assistant at {}", url);
//
// Targets are module paths ("domobridge::client::rest"). The format arguments are not evaluated when
// the event is filtered out. Nothing is written before `init`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "vexa/log_filter.hpp"

namespace vexa::log {

// What `init` does with a filter variable that holds directives it cannot parse.
enum class InvalidDirectives {
  SkipAndReport,  // skip each bad directive and write "ignoring `<directive>`: <reason>" for it
  UseDefault,     // drop the whole variable and use `default_filter` instead
};

struct Options {
  // Name of the environment variable holding the filter (for example "DOMOBRIDGE_LOG").
  std::string filter_env;
  // Directives used when the variable is unset or not valid UTF-8 (and, with UseDefault, when one of
  // its directives does not parse). "info" shows every target from INFO up; "" shows nothing.
  std::string default_filter = "info";
  InvalidDirectives on_invalid = InvalidDirectives::UseDefault;
  // Directives added after the variable's; each replaces a directive with exactly the same target.
  std::vector<std::string> forced_directives;
  // Where lines go: standard error unless a program says otherwise.
  int fd = 2;
  // Colour on or off; when unset, on unless NO_COLOR is set to a non-empty value.
  std::optional<bool> color;
};

// Builds the filter from the environment and installs the output. May be called again (the new
// settings replace the old ones).
void init(const Options& options);

// True when an event of this level and target would be written.
bool enabled(Level level, std::string_view target);

// Writes one event line (no filter check; the macros check first).
void emit(Level level, std::string_view target, std::string_view message);

// The text of one line as `emit` writes it, without the time stamp's variation: used by tests.
std::string format_line(std::string_view timestamp, Level level, std::string_view target,
                        std::string_view message, bool color);

}  // namespace vexa::log

#define VLOG_AT(level, target, ...)                                                            \
  do {                                                                                         \
    if (::vexa::log::enabled((level), (target)))                                               \
      ::vexa::log::emit((level), (target), ::fmt::format(__VA_ARGS__));                        \
  } while (0)

#define VLOG_ERROR(target, ...) VLOG_AT(::vexa::log::Level::Error, target, __VA_ARGS__)
#define VLOG_WARN(target, ...) VLOG_AT(::vexa::log::Level::Warn, target, __VA_ARGS__)
#define VLOG_INFO(target, ...) VLOG_AT(::vexa::log::Level::Info, target, __VA_ARGS__)
#define VLOG_DEBUG(target, ...) VLOG_AT(::vexa::log::Level::Debug, target, __VA_ARGS__)
#define VLOG_TRACE(target, ...) VLOG_AT(::vexa::log::Level::Trace, target, __VA_ARGS__)
