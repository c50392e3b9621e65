#pragma once
// The log filter: a list of directives, each a level alone (for every target) or a target with a
// level ("domobridge::client::rest=debug"). An event's target matches a directive's target when it
// equals it or continues it after a "::"; the most specific matching directive decides.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::log {

enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level);  // "ERROR", "WARN", ...

struct Directive {
  std::string target;    // empty: every target
  std::uint8_t max = 0;  // the most verbose level shown (0 = off, 5 = trace)
};

// Parses one directive (already split at commas). The error is the reason it was refused.
std::expected<Directive, std::string> parse_directive(std::string_view text);

class Filter {
 public:
  // Adds a directive; it replaces one with exactly the same target.
  void add(Directive d);
  bool enabled(Level level, std::string_view target) const;
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
  std::uint8_t most_verbose_ = 0;
};

// The outcome of reading a filter text: the filter and the directives that were refused, each with
// its reason.
struct ParsedFilter {
  Filter filter;
  std::vector<std::pair<std::string, std::string>> rejected;
};

// Splits `text` at commas and parses each directive; empty pieces are skipped.
ParsedFilter parse_filter(std::string_view text);

}  // namespace vexa::log
