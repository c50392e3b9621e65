/*
 * Table-driven tests of `parse_filter` together with `Filter::enabled`: which directive decides
 * for a target and level, and how refused pieces are reported while the rest are kept.
 */
#include "vexa/log_filter.hpp"

#include <gtest/gtest.h>

namespace {

using vexa::log::Level;

// One row: the filter text, an event's target and level, and whether the event must be shown.
struct FilterCase {
  const char* filter;
  const char* target;
  Level level;
  bool shown;
};

// The rows cover matching only at "::" boundaries, the longest target winning in either directive
// order, bare targets showing trace, "off", later duplicates replacing earlier ones, an empty
// filter and spaces around pieces.
TEST(LogFilter, MostSpecificMatchingDirectiveDecides) {
  const FilterCase cases[] = {
      {"info", "anything", Level::Info, true},
      {"info", "anything", Level::Debug, false},
      {"INFO", "x", Level::Warn, true},
      {"domobridge=info", "domobridge", Level::Info, true},
      {"domobridge=info", "domobridge::client::rest", Level::Info, true},
      {"domobridge=info", "domobridge::client::rest", Level::Debug, false},
      {"domobridge=info", "vexa::mcp", Level::Error, false},
      // Prefixes match on "::" boundaries only.
      {"domobridge=info", "domobridge_extra", Level::Error, false},
      {"domobridge::client=debug", "domobridge::clientele", Level::Error, false},
      // The longer target wins whatever the order of the directives.
      {"domobridge::client::rest=debug,domobridge=info", "domobridge::client::rest", Level::Debug, true},
      {"domobridge=info,domobridge::client::rest=debug", "domobridge::client::rest", Level::Debug, true},
      {"domobridge=info,domobridge::client::rest=debug", "domobridge::client::pool", Level::Debug, false},
      {"trace,noisy=warn", "noisy::inner", Level::Info, false},
      {"trace,noisy=warn", "quiet", Level::Trace, true},
      {"noisy=off", "noisy", Level::Error, false},
      // A bare target shows everything of it.
      {"domobridge::client", "domobridge::client::rest", Level::Trace, true},
      {"domobridge::client", "domobridge", Level::Error, false},
      // A later directive for the same target replaces the earlier one.
      {"x=trace,x=error", "x", Level::Warn, false},
      {"", "x", Level::Error, false},
      {" warn , a=debug ", "a", Level::Debug, true},
  };
  // Each row parses its own filter and must have no refused pieces.
  for (const auto& c : cases) {
    auto parsed = vexa::log::parse_filter(c.filter);
    EXPECT_TRUE(parsed.rejected.empty()) << c.filter;
    EXPECT_EQ(parsed.filter.enabled(c.level, c.target), c.shown)
        << "filter '" << c.filter << "' target " << c.target << " level " << vexa::log::level_name(c.level);
  }
}

TEST(LogFilter, BadDirectivesAreRejectedWithAReasonAndTheRestKept) {
  // "info" is accepted and the empty piece between commas is skipped. The five refused pieces are:
  // "a=loud" (bad level), "b c=debug" (space in target), "d[span]=info" (span), "=warn" (empty
  // target) and "e=debug=x" (level text "debug=x").
  auto parsed = vexa::log::parse_filter("info,a=loud,b c=debug,d[span]=info,=warn,,e=debug=x");
  ASSERT_EQ(parsed.rejected.size(), 5u);
  EXPECT_EQ(parsed.rejected[0].first, "a=loud");
  EXPECT_NE(parsed.rejected[0].second.find("loud"), std::string::npos);
  EXPECT_EQ(parsed.rejected[1].first, "b c=debug");
  EXPECT_EQ(parsed.rejected[2].first, "d[span]=info");
  EXPECT_EQ(parsed.rejected[3].first, "=warn");
  EXPECT_EQ(parsed.rejected[4].first, "e=debug=x");
  for (const auto& [directive, reason] : parsed.rejected) EXPECT_FALSE(reason.empty()) << directive;
  // "a=loud" was refused, so target "a" falls under the bare "info" directive.
  EXPECT_TRUE(parsed.filter.enabled(Level::Info, "a"));
  EXPECT_FALSE(parsed.filter.enabled(Level::Debug, "a"));
}

}  // namespace
