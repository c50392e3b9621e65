/*
 * Turns filter text into directives and answers, for each event, whether it is shown.
 * `parse_filter` splits the text at commas and hands each piece to `parse_directive`. That
 * function accepts a bare level, a bare target, or "target=level". `Filter::add` keeps targets
 * unique and caches the most verbose level of all directives, so `enabled` can refuse quickly
 * before searching for the longest directive target that covers the event's target.
 */
#include "vexa/log_filter.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace vexa::log {
namespace {

// Casting to unsigned char keeps bytes above 0x7f from reaching `std::isspace` as negative values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Lets level names match in any case, so "INFO" and "info" are the same.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::uint8_t> parse_level(std::string_view text) {
  // A name's index is its numeric level: off is 0 and trace is 5, matching `Level`'s values
  // Error=1 through Trace=5.
  static constexpr std::string_view kNames[] = {"off", "error", "warn", "info", "debug", "trace"};
  for (std::uint8_t i = 0; i < std::size(kNames); ++i) {
    if (iequals(text, kNames[i])) return i;
  }
  return std::nullopt;
}

// Why `target` cannot be a target, or empty when it can.
std::string target_problem(std::string_view target) {
  if (target.empty()) return "the target is empty";
  for (char c : target) {
    // Brackets get their own reason before the general character check. Single ':' is accepted, so
    // "a:b" passes.
    if (c == '[' || c == '{') return "span filters are not supported";
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.';
    if (!ok) return std::string("invalid character '") + c + "' in target";
  }
  return {};
}

// A directive's target covers an event's target when they are equal or the event's continues the
// directive's after a "::" (so "domobridge" covers "domobridge::client" but not "domobridge_x").
bool covers(std::string_view directive_target, std::string_view event_target) {
  // A directive with an empty target covers every event.
  if (directive_target.empty()) return true;
  if (!event_target.starts_with(directive_target)) return false;
  const auto rest = event_target.substr(directive_target.size());
  // Directive "domobridge" against event "domobridge_x" leaves "_x", which is neither empty nor
  // starts with "::", so it does not cover.
  return rest.empty() || rest.starts_with("::");
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  // Reached only by a value cast into `Level` outside its five named values.
  return "?";
}

std::expected<Directive, std::string> parse_directive(std::string_view text) {
  text = trim(text);
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) {
    // Level names are tried first, so a bare piece spelled like a level is never read as a target.
    if (auto level = parse_level(text)) return Directive{"", *level};
    // A bare target shows everything of that target.
    if (auto problem = target_problem(text); !problem.empty()) return std::unexpected(problem);
    return Directive{std::string(text), 5};
  }
  // The split is at the first '=', so "e=debug=x" gives level text "debug=x", which `parse_level`
  // refuses.
  const auto target = trim(text.substr(0, eq));
  const auto level_text = trim(text.substr(eq + 1));
  // An empty target ("=warn") is refused here with "the target is empty".
  if (auto problem = target_problem(target); !problem.empty()) return std::unexpected(problem);
  auto level = parse_level(level_text);
  if (!level) {
    return std::unexpected("invalid level `" + std::string(level_text) +
                           "`, expected one of off, error, warn, info, debug, trace");
  }
  return Directive{std::string(target), *level};
}

// A replaced directive keeps its original position in the list.
void Filter::add(Directive d) {
  auto same = std::find_if(directives_.begin(), directives_.end(),
                           [&](const Directive& x) { return x.target == d.target; });
  if (same != directives_.end()) {
    *same = std::move(d);
  } else {
    directives_.push_back(std::move(d));
  }
  // Recomputed from scratch because a replacement can lower the maximum as well as raise it.
  most_verbose_ = 0;
  for (const auto& x : directives_) most_verbose_ = std::max(most_verbose_, x.max);
}

bool Filter::enabled(Level level, std::string_view target) const {
  const auto wanted = static_cast<std::uint8_t>(level);
  // Fast path: with filter "info" (maximum 3), a Debug event (4) is refused without scanning the
  // directives.
  if (wanted > most_verbose_) return false;
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    // The longest covering target wins, and the empty target loses to any named one. Two covering
    // targets of equal length would be the same string, and `add` keeps targets unique, so ties
    // cannot happen.
    if (covers(d.target, target) && (!best || d.target.size() > best->target.size())) best = &d;
  }
  // An event that no directive covers is not shown.
  return best && wanted <= best->max;
}

ParsedFilter parse_filter(std::string_view text) {
  ParsedFilter out;
  while (true) {
    const auto comma = text.find(',');
    // When no comma remains, `substr(0, npos)` takes the whole rest as the last piece.
    const auto piece = text.substr(0, comma);
    if (!trim(piece).empty()) {
      if (auto d = parse_directive(piece)) {
        out.filter.add(std::move(*d));
      } else {
        // The piece is recorded untrimmed, exactly as it appeared between the commas.
        out.rejected.emplace_back(std::string(piece), d.error());
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace vexa::log
