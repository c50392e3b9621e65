// The pure pieces of the control tools: time text, the action table of the bulk control, the
// history parameter readers, and the log filters.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/control/device_control.hpp"
#include "tools/control/history.hpp"
#include "tools/control/logs.hpp"
#include "util/fuzzy_search.hpp"
#include "util/time_text.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::testing {
namespace {

using Json = nlohmann::ordered_json;
using std::chrono::system_clock;

// This helper gives the compact JSON text used throughout the exact comparisons below.
std::string text(const Json& value) { return vexa::json::dump(value); }

// ---- time text ----

TEST(TimeText, UtcFormWritesTheFractionOnlyAsLongAsNeeded) {
  // An Instant is given as seconds since the epoch plus nanoseconds.
  struct Case {
    util::Instant instant;
    const char* text;
  };
  // The fraction is written with 3, 6 or 9 digits, whichever is enough: 500000000 ns becomes
  // ".500", 123456000 becomes ".123456", and 1 becomes ".000000001". A whole second gets no
  // fraction. Years past 9999 get a plus sign and five digits. Year 0 is written "0000", and
  // earlier years get a minus sign.
  const std::vector<Case> cases = {
      {{0, 0}, "1970-01-01T00:00:00+00:00"},
      {{1700000000, 500000000}, "2023-11-14T22:13:20.500+00:00"},
      {{1700000000, 123456000}, "2023-11-14T22:13:20.123456+00:00"},
      {{1700000000, 1}, "2023-11-14T22:13:20.000000001+00:00"},
      {{-1, 0}, "1969-12-31T23:59:59+00:00"},
      {{951782400, 0}, "2000-02-29T00:00:00+00:00"},
      {{253402300799, 0}, "9999-12-31T23:59:59+00:00"},
      {{253402300800, 0}, "+10000-01-01T00:00:00+00:00"},
      {{-62167219200, 0}, "0000-01-01T00:00:00+00:00"},
      {{-62167219201, 0}, "-0001-12-31T23:59:59+00:00"},
  };
  // The seconds value is printed on failure to identify the case.
  for (const auto& c : cases) EXPECT_EQ(util::utc_text(c.instant), c.text) << c.instant.seconds;
}

TEST(TimeText, ReadsRfc3339AndNothingElse) {
  // The date and time may be separated by T, t or a space, and Z may be upper or lower case.
  // Offsets are subtracted: 02:00 at +02:00 is midnight UTC. Fraction digits past nine are cut
  // off, so .1234567891234 gives 123456789. Second 60 becomes the next day's first second. Text is
  // rejected when it has no offset, an empty fraction, a one-digit offset hour, an offset of 24,
  // trailing space or only a date, and likewise when it is empty or names an impossible date.
  const std::vector<std::pair<std::string, std::optional<util::Instant>>> cases = {
      {"2024-01-01T00:00:00Z", util::Instant{1704067200, 0}},
      {"2024-01-01t02:00:00+02:00", util::Instant{1704067200, 0}},
      {"2024-01-01 00:00:00.25z", util::Instant{1704067200, 250000000}},
      {"2023-12-31T20:30:00-03:30", util::Instant{1704067200, 0}},
      {"2024-01-01T00:00:00.1234567891234Z", util::Instant{1704067200, 123456789}},
      {"2016-12-31T23:59:60Z", util::Instant{1483228800, 0}},
      {"2024-02-29T00:00:00Z", util::Instant{1709164800, 0}},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-01-01T24:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00", std::nullopt},
      {"2024-01-01T00:00:00.Z", std::nullopt},
      {"2024-01-01T00:00:00+2:00", std::nullopt},
      {"2024-01-01T00:00:00+24:00", std::nullopt},
      {"2024-01-01T00:00:00Z ", std::nullopt},
      {"2024-01-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(util::parse_rfc3339(input), expected) << input;
}

// ---- the bulk control's action table ----

TEST(BuildServiceCall, ActionsBecomeServicesWithTheMembersTheyAccept) {
  struct Case {
    std::string entity_id;
    std::string action;
    const char* parameters;  // JSON text, or null for none
    const char* service;
    const char* data;
    const char* expected;  // JSON text, or null for none
  };
  // color_temp 250 becomes 1,000,000 / 250 = 4000 kelvin. A zero, a tiny value or a text
  // color_temp is dropped, and color_temp_kelvin wins over kelvin. On climate, a mode action that
  // comes with temperatures goes to set_temperature carrying the mode. On switch, open and close
  // map to turn_on and turn_off. Domains without rules keep the action as the service unchanged,
  // case included ("Toggle"). Non-object parameters add nothing.
  const std::vector<Case> cases = {
      {"light.k", "on", R"({"brightness":128,"transition":2})", "turn_on", R"({"entity_id":"light.k","brightness":128})",
       R"({"state":"on","brightness":128})"},
      {"light.k", "set", R"({"color_temp":250})", "turn_on", R"({"entity_id":"light.k","color_temp_kelvin":4000})", nullptr},
      {"light.k", "set", R"({"kelvin":3000})", "turn_on", R"({"entity_id":"light.k","color_temp_kelvin":3000})", nullptr},
      {"light.k", "set", R"({"color_temp_kelvin":2700,"kelvin":3000})", "turn_on",
       R"({"entity_id":"light.k","color_temp_kelvin":2700})", R"({"color_temp_kelvin":2700})"},
      {"light.k", "set", R"({"color_temp":0,"rgb_color":[1,2,3]})", "turn_on", R"({"entity_id":"light.k","rgb_color":[1,2,3]})", nullptr},
      {"light.k", "set", R"({"color_temp":1e-300})", "turn_on", R"({"entity_id":"light.k"})", nullptr},
      {"light.k", "set", R"({"color_temp":"250"})", "turn_on", R"({"entity_id":"light.k"})", nullptr},
      // turn_off takes no brightness: it is not sent.
      {"light.k", "off", R"({"brightness":10})", "turn_off", R"({"entity_id":"light.k"})", R"({"state":"off"})"},
      {"light.k", "toggle", R"({"brightness":10})", "toggle", R"({"entity_id":"light.k","brightness":10})", nullptr},
      {"light.k", "on", R"({"brightness":null})", "turn_on", R"({"entity_id":"light.k"})", R"({"state":"on","brightness":null})"},
      // set_hvac_mode takes only the mode: with a temperature the mode goes to set_temperature.
      {"climate.h", "heat", R"({"hvac_mode":"cool","temperature":21})", "set_temperature",
       R"({"entity_id":"climate.h","temperature":21,"hvac_mode":"heat"})", R"({"temperature":21,"hvac_mode":"heat"})"},
      {"climate.h", "cool", nullptr, "set_hvac_mode", R"({"entity_id":"climate.h","hvac_mode":"cool"})",
       R"({"hvac_mode":"cool"})"},
      {"climate.h", "auto", R"({"target_temp_low":18,"target_temp_high":24,"fan_mode":"low"})", "set_temperature",
       R"({"entity_id":"climate.h","target_temp_high":24,"target_temp_low":18,"hvac_mode":"auto"})", R"({"hvac_mode":"auto"})"},
      {"climate.h", "set", R"({"temperature":20,"hvac_mode":"heat"})", "set_temperature",
       R"({"entity_id":"climate.h","temperature":20,"hvac_mode":"heat"})", R"({"temperature":20,"hvac_mode":"heat"})"},
      {"climate.h", "on", R"({"temperature":20})", "turn_on", R"({"entity_id":"climate.h"})", R"({"state":"on"})"},
      // volume_set takes only the volume; play_media only what to play.
      {"media_player.tv", "set", R"({"volume_level":0.5,"media_content_id":"x"})", "volume_set",
       R"({"entity_id":"media_player.tv","volume_level":0.5})", nullptr},
      {"media_player.tv", "play_media", R"({"media_content_type":"music","volume_level":1,"media_content_id":"x"})",
       "play_media", R"({"entity_id":"media_player.tv","media_content_id":"x","media_content_type":"music"})", nullptr},
      {"media_player.tv", "pause", R"({"volume_level":1})", "media_pause", R"({"entity_id":"media_player.tv"})", nullptr},
      {"media_player.tv", "play", nullptr, "media_play", R"({"entity_id":"media_player.tv"})", nullptr},
      {"media_player.tv", "stop", nullptr, "media_stop", R"({"entity_id":"media_player.tv"})", nullptr},
      {"cover.g", "close", R"({"position":3})", "close_cover", R"({"entity_id":"cover.g"})", R"({"state":"closed"})"},
      {"cover.g", "open", nullptr, "open_cover", R"({"entity_id":"cover.g"})", R"({"state":"open"})"},
      {"cover.g", "set_cover_position", R"({"tilt_position":3,"position":40})", "set_cover_position",
       R"({"entity_id":"cover.g","position":40})", nullptr},
      {"switch.s", "close", nullptr, "turn_off", R"({"entity_id":"switch.s"})", R"({"state":"closed"})"},
      {"switch.s", "open", nullptr, "turn_on", R"({"entity_id":"switch.s"})", R"({"state":"open"})"},
      // Other domains: every member but entity_id, in order, without nulls.
      {"fan.f", "set_percentage", R"({"percentage":50,"entity_id":"fan.x","speed":null,"z":[1]})", "set_percentage",
       R"({"entity_id":"fan.f","percentage":50,"z":[1]})", nullptr},
      {"fan.f", "Toggle", nullptr, "Toggle", R"({"entity_id":"fan.f"})", nullptr},
      {"fan.f", "on", R"([1,2])", "turn_on", R"({"entity_id":"fan.f"})", R"({"state":"on"})"},
  };
  // Each case runs build_service_call with the domain taken from the entity id and compares the
  // service, the data and the expected state.
  for (const auto& c : cases) {
    std::optional<Json> params;
    // A null parameters field in the table means no parameters at all, not a JSON null.
    if (c.parameters) params = Json::parse(c.parameters);
    // The domain is the text before the first dot: "climate.h" gives "climate".
    const std::string domain = c.entity_id.substr(0, c.entity_id.find('.'));
    const auto call = tools::device_control::build_service_call(domain, c.entity_id, c.action, params);
    SCOPED_TRACE(c.entity_id + " " + c.action + " " + (c.parameters ? c.parameters : "-"));
    EXPECT_EQ(call.service, c.service);
    EXPECT_EQ(text(call.data), c.data);
    // "none" on both sides stands for an absent expected state, so presence and content are
    // compared in one check.
    EXPECT_EQ(call.expected_state ? text(*call.expected_state) : "none", c.expected ? c.expected : "none");
  }
}

// Absent gives the default of 10000 ms. Otherwise seconds are multiplied by 1000.
// 18446744073709551 × 1000 still fits in 64 bits, but 18446744073709552 × 1000 would exceed
// UINT64_MAX, so the result is clamped.
TEST(BuildServiceCall, TimeoutSecondsSaturateInMilliseconds) {
  using tools::device_control::operation_timeout_ms;
  EXPECT_EQ(operation_timeout_ms(std::nullopt), 10000u);
  EXPECT_EQ(operation_timeout_ms(0), 0u);
  EXPECT_EQ(operation_timeout_ms(7), 7000u);
  EXPECT_EQ(operation_timeout_ms(18446744073709551u), 18446744073709551000u);
  EXPECT_EQ(operation_timeout_ms(18446744073709552u), UINT64_MAX);
  EXPECT_EQ(operation_timeout_ms(UINT64_MAX), UINT64_MAX);
}

// ---- history parameters ----

TEST(HistoryParameters, RelativeAndAbsoluteTimes) {
  // now is fixed so that relative times give exact texts.
  const auto now = system_clock::time_point(std::chrono::seconds(1704067200));  // 2024-01-01T00:00:00Z
  // "Nd", "Nw", "Nm" and "Nh" count back from now; m is 30 days, so 3m is 90 days before January
  // 1st, which is 2023-10-03. Surrounding white space is trimmed and a single plus sign is
  // allowed. Negative values, upper-case units, fractions, inner spaces and counts over 1000000
  // are rejected. Absolute RFC 3339 text is returned trimmed but otherwise as given, not
  // rewritten.
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {"7d", "2023-12-25T00:00:00+00:00"},
      {"2w", "2023-12-18T00:00:00+00:00"},
      {"3m", "2023-10-03T00:00:00+00:00"},  // months of 30 days, not minutes
      {" 24h\t", "2023-12-31T00:00:00+00:00"},
      {"+24h", "2023-12-31T00:00:00+00:00"},
      {"0h", "2024-01-01T00:00:00+00:00"},
      {"2024-05-01T10:00:00+02:00", "2024-05-01T10:00:00+02:00"},
      {"  2024-05-01 10:00:00.5Z ", "2024-05-01 10:00:00.5Z"},
      {"-24h", std::nullopt},
      {"h", std::nullopt},
      {"+h", std::nullopt},
      {"++1h", std::nullopt},
      {"5D", std::nullopt},
      {"1.5h", std::nullopt},
      {"1 h", std::nullopt},
      {"1000001d", std::nullopt},
      {"99999999999999999999999999d", std::nullopt},
      {"yesterday", std::nullopt},
      {"2024-05-01", std::nullopt},
      {"   ", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  // An absent input is printed as "(absent)" so failing cases can be told apart.
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(tools::history::parse_time_param(input, now), expected) << input.value_or("(absent)");
  // The largest count reaches back before year 0 and is still written.
  EXPECT_EQ(tools::history::parse_time_param("1000000d", now), "-0714-02-03T00:00:00+00:00");
  EXPECT_EQ(tools::history::parse_time_param("1000000m", now), "-80114-10-16T00:00:00+00:00");
}

TEST(HistoryParameters, EntityLists) {
  using tools::history::parse_entity_ids;
  using Ids = std::vector<std::string>;
  // A comma list trims each item, drops empty ones and keeps duplicates.
  EXPECT_EQ(parse_entity_ids("sensor.a, sensor.b,,"), (Ids{"sensor.a", "sensor.b"}));
  EXPECT_EQ(parse_entity_ids("a,a , b"), (Ids{"a", "a", "b"}));
  // Text that is a JSON array, once outer white space is removed, is taken item by item without
  // trimming, and empty strings are kept.
  EXPECT_EQ(parse_entity_ids(R"(  ["sensor.x"]  )"), (Ids{"sensor.x"}));
  EXPECT_EQ(parse_entity_ids(R"([" a ", ""])"), (Ids{" a ", ""}));
  // A malformed array, or an item that is not a string, gives an empty list rather than a partial
  // one.
  EXPECT_EQ(parse_entity_ids(R"(["sensor.x")"), Ids{});
  EXPECT_EQ(parse_entity_ids(R"(["sensor.x", 1])"), Ids{});
  EXPECT_EQ(parse_entity_ids("   "), Ids{});
  EXPECT_EQ(parse_entity_ids(std::nullopt), Ids{});
}

TEST(HistoryParameters, TimestampsFromNumbersTextsAndOthers) {
  using tools::history::timestamp_to_iso;
  // Numbers are seconds since the epoch, and -1.5 comes out as 23:59:59 with no fraction. Strings
  // pass through unchanged, even when they are not times. Numbers too large to place, booleans,
  // objects and null all give null.
  const std::vector<std::pair<Json, Json>> cases = {
      {1700000000.5, "2023-11-14T22:13:20.500+00:00"},
      {1700000000, "2023-11-14T22:13:20+00:00"},
      {0.000001, "1970-01-01T00:00:00.000001+00:00"},
      {-1.5, "1969-12-31T23:59:59+00:00"},
      {"2023-11-14T22:13:20+00:00", "2023-11-14T22:13:20+00:00"},
      {"not a time", "not a time"},
      {1e300, nullptr},
      {-1e300, nullptr},
      {UINT64_MAX, nullptr},
      {true, nullptr},
      {Json::object(), nullptr},
      {nullptr, nullptr},
  };
  // The input is passed by pointer, and the null pointer case is checked on the next line.
  for (const auto& [input, expected] : cases) EXPECT_EQ(timestamp_to_iso(&input), expected) << text(input);
  EXPECT_EQ(timestamp_to_iso(nullptr), nullptr);
}

// ---- log filters ----

TEST(LogFilters, LevelMatchesAsAWordAtTheStartOrAfterWhiteSpace) {
  using tools::logs::line_matches_level;
  // Each case pairs a log line with whether it matches the level "error".
  struct Case {
    std::string line;
    bool matches;
  };
  // The level word must be at the start or after white space, Unicode spaces included, and must be
  // followed by something that does not continue the word. "errors" and "[error]" do not match,
  // and neither does a line that is exactly "error".
  const std::vector<Case> cases = {
      {"2024-01-01 10:00:00.123 error (mainthread) [x] boom", true},
      {"error: boom", true},
      {"error] boom", true},
      {"error boom", true},
      {"errors happened", false},
      {"2024-01-01 errors happened", false},
      {"it ended in error", false},
      {"[error] boom", false},
      {"fooerror boom", false},
      {"a\terror:b", true},
      {"a\u00a0error x", true},   // no-break space is white space
      {"a\u3000error x", true},   // ideographic space too
      {"a\u00e9error x", false},  // a letter is not
      {"error", false},
      {"", false},
  };
  // The line is printed on failure to identify the case.
  for (const auto& c : cases) EXPECT_EQ(line_matches_level(c.line, "error"), c.matches) << c.line;
}

TEST(LogFilters, TailKeepsTheLastMatchingLinesAcrossPieces) {
  struct Case {
    const char* what;
    std::size_t limit;
    std::optional<std::string> level;
    std::optional<std::string> search;
    std::vector<const char*> pieces;
    std::size_t total;
    std::size_t returned;
    const char* joined;
  };
  // Lines end at \n or \r\n, even when the ending is split across pieces. A lone \r stays in the
  // line. total counts matching lines: 2 in the filtered case, not 4. The level and search
  // matching ignore case, accented letters included, and returned lines are joined with \n.
  const Case cases[] = {
      // The lines are "a", "bc", "" and "d\r".
      {"pieces", 2, std::nullopt, std::nullopt, {"a\r\nb", "c\n", "\r\n", "d\r"}, 4, 2, "\nd\r"},
      // A trailing line feed ends the last line; it does not start another one.
      {"trailing line feed", 10, std::nullopt, std::nullopt, {"x\ny\n"}, 2, 2, "x\ny"},
      {"filtered", 5, "warning", util::to_lower("ÉTÉ"),
       {"1 WARNING été\n2 ERROR été\n3 WARNING winter\n4 Warning: L'ÉTÉ\n"}, 2, 2, "1 WARNING été\n4 Warning: L'ÉTÉ"},
      {"limit 0", 0, std::nullopt, std::nullopt, {"a\nb"}, 2, 0, ""},
  };
  for (const auto& c : cases) {
    // The tail is fed piece by piece and then finished before any count or text is read.
    tools::logs::LogTail tail(c.limit, c.level, c.search);
    for (const char* piece : c.pieces) tail.feed(piece);
    tail.finish();
    EXPECT_EQ(tail.total_lines(), c.total) << c.what;
    EXPECT_EQ(tail.returned_lines(), c.returned) << c.what;
    EXPECT_EQ(tail.joined(), c.joined) << c.what;
  }
}

TEST(LogFilters, SearchPredicates) {
  using tools::logs::logbook_entry_matches_search;
  using tools::logs::system_log_entry_matches_search;
  // Logbook search looks at name, entity_id and state, ignoring case, accented letters included.
  // Fields that are not text are skipped, "when" is not searched, and a value that is not an
  // object never matches.
  EXPECT_TRUE(logbook_entry_matches_search(Json{{"state", "ÉCLAIRÉ"}}, "éclairé"));
  EXPECT_TRUE(logbook_entry_matches_search(Json{{"name", 5}, {"entity_id", "light.Kitchen"}}, "kitchen"));
  EXPECT_FALSE(logbook_entry_matches_search(Json{{"when", "kitchen"}}, "kitchen"));
  EXPECT_FALSE(logbook_entry_matches_search(Json("kitchen"), "kitchen"));
  // Home Assistant sends a system-log message as a list of texts.
  EXPECT_TRUE(system_log_entry_matches_search(Json{{"message", {"first", "Second Boom"}}}, "boom"));
  EXPECT_TRUE(system_log_entry_matches_search(Json{{"message", "Boom"}}, "boom"));
  EXPECT_TRUE(system_log_entry_matches_search(Json{{"message", {1}}, {"name", "homeassistant.Boom"}}, "boom"));
  EXPECT_FALSE(system_log_entry_matches_search(Json{{"message", {"quiet"}}, {"name", "x"}}, "boom"));
}

TEST(LogFilters, LogbookPages) {
  // There are 45 entries, where "when" is the entry's number and name alternates between Odd and
  // Even.
  Json entries = Json::array();
  for (int i = 1; i <= 45; ++i)
    entries.push_back({{"context_user_id", "u"}, {"when", std::to_string(i)}, {"name", i % 2 ? "Odd" : "Even"}});
  using tools::logs::page_logbook;
  // Offset 20 with limit 20 returns entries 21 to 40. With true, context_user_id is left out of
  // each returned entry. has_more holds because 40 < 45.
  auto page = page_logbook(entries, std::nullopt, 20, 20, true);
  EXPECT_EQ(page.entries.size(), 20u);
  EXPECT_EQ(page.entries[0], (Json{{"when", "21"}, {"name", "Odd"}}));
  EXPECT_EQ(page.total, 45u);
  EXPECT_TRUE(page.has_more);
  // Offset 40 leaves the last 5 entries, which ends the list. With false, context_user_id is kept.
  page = page_logbook(entries, std::nullopt, 40, 20, false);
  EXPECT_EQ(page.entries.size(), 5u);
  EXPECT_EQ(page.entries[0]["context_user_id"], "u");
  EXPECT_FALSE(page.has_more);
  // Limit 0 returns nothing, yet more entries remain after offset 0.
  page = page_logbook(entries, std::nullopt, 0, 0, true);
  EXPECT_TRUE(page.entries.empty());
  EXPECT_TRUE(page.has_more);
  // The search "even" matches the 22 entries named Even, 2 to 44, ignoring case. total is the
  // matched count, not 45.
  page = page_logbook(entries, "even", 0, 100, true);
  EXPECT_EQ(page.total, 22u);
  EXPECT_EQ(page.entries[0]["when"], "2");
  // Sums saturate instead of wrapping around.
  page = page_logbook(entries, std::nullopt, SIZE_MAX, SIZE_MAX, true);
  EXPECT_TRUE(page.entries.empty());
  EXPECT_FALSE(page.has_more);
}

}  // namespace
}  // namespace domobridge::testing
