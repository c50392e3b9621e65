/*
 * Tests the JSON text layer: how `number_text` spells doubles, how `dump` lays out values
 * compactly or with indentation, how strings are escaped and bad UTF-8 replaced, how
 * `parse_ordered` and `parse_sorted` accept or refuse text, and how `erase_member` removes a key.
 * Parsed values are fed back through `dump`, so parser and writer are checked against each other:
 * text that parses must be written back byte for byte. Depth tests cover both ends: the writer on
 * very deep values, and the parser refusing deep input before it builds anything.
 */
#include "vexa/json_text.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::ordered_json;
using vexa::json::dump;
using vexa::json::number_text;

namespace {

// Pairs a double with the exact text `number_text` must give for it.
struct NumberCase {
  double value;
  const char* text;
};

// The table fixes the layout: the shortest digits that read back to the same double, and a ".0"
// kept on whole numbers. Plain decimals run from 1e-5 (which gives "0.00001") up to 1e15; 9.99e-6
// and 1e16 switch to an exponent with no "+" and no leading zeros. 9007199254740993.0 gives
// "...992.0" because that literal cannot be held exactly and rounds to the neighbouring double.
TEST(JsonNumberText, ShortestDigitsInTheRequiredLayout) {
  const NumberCase cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {10.0, "10.0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {21.5, "21.5"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {9.99e-6, "9.99e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e16"},
      {-1e16, "-1e16"},
      {1.2345e20, "1.2345e20"},
      {1e100, "1e100"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const auto& c : cases) {
    // The value is streamed into the failure message, so a failing row names itself.
    EXPECT_EQ(number_text(c.value), c.text) << "value " << c.value;
  }
}

// NaN and both infinities have no JSON spelling and so become `null`; the last check shows that
// `dump` reaches the same rule through a json value.
TEST(JsonNumberText, NonFiniteNumbersBecomeNull) {
  EXPECT_EQ(number_text(std::nan("")), "null");
  EXPECT_EQ(number_text(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(dump(ordered_json(-std::numeric_limits<double>::infinity())), "null");
}

// Round-trip property: `std::stod` of the text must give back the same double, including values
// whose shortest form needs many digits.
TEST(JsonNumberText, EveryTextReadsBackToTheSameNumber) {
  const double samples[] = {0.1, 2.0 / 3.0, 123456.789, 1e-5 * 3.3, 6.02214076e23, 4.9e-300, 12345678.9012345};
  for (double v : samples) {
    EXPECT_EQ(std::stod(number_text(v)), v) << number_text(v);
  }
}

// Integers print with no decimal point, while the float 1.0 keeps ".0". The two extremes check
// unsigned and signed storage at full width; the minimum is written as `-...807LL - 1` because
// 9223372036854775808 does not fit in a long long.
TEST(JsonDump, IntegersAndFloatsKeepTheirKind) {
  ordered_json v = ordered_json::array({1, -7, 1.0, 18446744073709551615ULL, -9223372036854775807LL - 1});
  EXPECT_EQ(dump(v), "[1,-7,1.0,18446744073709551615,-9223372036854775808]");
}

// One string input and its full expected `dump` output, quotes included.
struct StringCase {
  std::string input;
  std::string expected;
};

TEST(JsonDump, StringEscapes) {
  const StringCase cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"slash / stays", R"("slash / stays")"},
      {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8f\xa0", "\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8f\xa0\""},
      // Bytes that are not UTF-8 become U+FFFD so that the output stays valid JSON.
      {"a\xff" "b", "\"a\xef\xbf\xbd" "b\""},
      {"\xc3", "\"\xef\xbf\xbd\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      // A sequence cut short is one replacement, not one per byte.
      {"\xf0\x9f\x8f" "x", "\"\xef\xbf\xbd" "x\""},
  };
  for (const auto& c : cases) {
    // The raw input goes into the failure message.
    EXPECT_EQ(dump(ordered_json(c.input)), c.expected) << c.input;
  }
}

// Compact output has no spaces at all. Pretty output indents two spaces per level and puts ": "
// after each key, while empty containers stay "{}" or "[]" on one line. `ordered_json` keeps
// insertion order, so "b" comes before "a".
TEST(JsonDump, CompactAndPrettyLayouts) {
  ordered_json v = ordered_json::object();
  v["b"] = 1;
  v["a"] = ordered_json::array({true, nullptr, "x"});
  v["empty_object"] = ordered_json::object();
  v["empty_array"] = ordered_json::array();
  v["nested"] = {{"k", ordered_json::array({ordered_json::object()})}};

  EXPECT_EQ(dump(v), R"({"b":1,"a":[true,null,"x"],"empty_object":{},"empty_array":[],"nested":{"k":[{}]}})");
  EXPECT_EQ(dump(v, true),
            "{\n"
            "  \"b\": 1,\n"
            "  \"a\": [\n"
            "    true,\n"
            "    null,\n"
            "    \"x\"\n"
            "  ],\n"
            "  \"empty_object\": {},\n"
            "  \"empty_array\": [],\n"
            "  \"nested\": {\n"
            "    \"k\": [\n"
            "      {}\n"
            "    ]\n"
            "  }\n"
            "}");
}

// `nlohmann::json` keeps keys sorted, so "a" is written before "b". In pretty mode a scalar, an
// empty object or a string stands alone with no newline, and the string keeps its escapes.
TEST(JsonDump, SortedObjectsListKeysInOrderAndScalarsStandAlone) {
  nlohmann::json v = {{"b", 1}, {"a", nlohmann::json::array({true})}};
  EXPECT_EQ(dump(v, true), "{\n  \"a\": [\n    true\n  ],\n  \"b\": 1\n}");
  EXPECT_EQ(dump(nlohmann::json(5), true), "5");
  EXPECT_EQ(dump(nlohmann::json::object(), true), "{}");
  EXPECT_EQ(dump(nlohmann::json("a\"\n"), true), R"("a\"\n")");
}

// Each pass wraps the previous value in a new array, 100000 levels in all. The test passes only if
// writing this value does not overflow the stack.
TEST(JsonDump, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 100000;
  ordered_json v = ordered_json::array();
  for (int i = 1; i < kDepth; ++i) {
    ordered_json outer = ordered_json::array();
    outer.push_back(std::move(v));
    v = std::move(outer);
  }
  const std::string text = dump(v);
  // There are kDepth-1 wrapping arrays plus the innermost empty one, and each contributes one '['
  // and one ']'.
  ASSERT_EQ(text.size(), 2u * kDepth);
  EXPECT_EQ(text.substr(0, 3), "[[[");
  EXPECT_EQ(text.substr(text.size() - 3), "]]]");
}

// 999 objects each hold the previous value under "k", with an empty array at the bottom. Only the
// two ends of the pretty text are checked: the indentation steps up at the start, and the two
// outermost braces close at the end.
TEST(JsonDump, PrettyLayoutOfDeepNesting) {
  ordered_json v = ordered_json::array();
  for (int i = 1; i < 1000; ++i) {
    ordered_json outer = ordered_json::object();
    outer["k"] = std::move(v);
    v = std::move(outer);
  }
  const std::string text = dump(v, true);
  EXPECT_EQ(text.substr(0, 16), "{\n  \"k\": {\n    \"");
  EXPECT_EQ(text.substr(text.size() - 6), "\n  }\n}");
}

TEST(JsonParse, KeepsMemberOrderAndNumberKinds) {
  auto v = vexa::json::parse_ordered(R"({"z":1,"a":1.0,"m":-3,"s":"\u00e9\ud83c\udfe0"})");
  ASSERT_TRUE(v);
  EXPECT_TRUE((*v)["z"].is_number_integer());
  EXPECT_TRUE((*v)["a"].is_number_float());
  EXPECT_TRUE((*v)["m"].is_number_integer());
  EXPECT_EQ(dump(*v), "{\"z\":1,\"a\":1.0,\"m\":-3,\"s\":\"\xc3\xa9\xf0\x9f\x8f\xa0\"}");

  // `parse_sorted` gives a sorted object, so the keys come back alphabetically whatever order the
  // text used.
  auto sorted = vexa::json::parse_sorted(R"({"z":1,"a":2})");
  ASSERT_TRUE(sorted);
  EXPECT_EQ(dump(*sorted), R"({"a":2,"z":1})");
}

// Empty text, an unclosed brace, trailing commas or text, invalid UTF-8, comments, single quotes
// and a missing separator are all refused. The reason must be non-empty and must not carry the
// library's "[json.exception" prefix.
TEST(JsonParse, RejectsBadTextWithAReason) {
  const char* bad[] = {"", "{", "{\"a\":}", "[1,]", "nul", "{} x", "\"\xff\"", "// c\n1", "'a'", "[1 2]"};
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(vexa::json::parse_ordered(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
  }
}

// The default limit is 128 levels: 128 parses, and 129 fails with a reason that names 128.
TEST(JsonParse, BoundsNestingDepthBeforeBuilding) {
  // Builds `depth` opening brackets followed by as many closing ones.
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(vexa::json::parse_ordered(nested(128)));
  std::string error;
  EXPECT_FALSE(vexa::json::parse_ordered(nested(129), &error));
  EXPECT_NE(error.find("128"), std::string::npos) << error;

  // A hostile line: deep, and not even closed.
  EXPECT_FALSE(vexa::json::parse_sorted(std::string(100000, '[')));
  EXPECT_FALSE(vexa::json::parse_ordered(std::string(50000, '{') , nullptr));

  // Brackets inside strings (escaped quotes included) do not count.
  std::string in_string = "[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]";
  // The string holds 500 '[', an escaped quote and 500 '{'; none of them count as nesting, so it
  // parses.
  EXPECT_TRUE(vexa::json::parse_ordered(in_string));

  // Mixed objects and arrays count together; a custom limit applies.
  EXPECT_TRUE(vexa::json::parse_ordered(R"({"a":[{"b":[]}]})", nullptr, 4));
  EXPECT_FALSE(vexa::json::parse_ordered(R"({"a":[{"b":[{}]}]})", nullptr, 4));
}

// Parse then dump must reproduce each text byte for byte, including the number forms 1e16,
// 0.00001, -0.0 and 100.0 and the escapes in the string.
TEST(JsonParse, RoundTripsThroughTheWriter) {
  const char* texts[] = {
      R"({"entity_id":"light.kitchen","attributes":{"brightness":255,"temp":21.5},"list":[1,2.5,"x",null,false]})",
      R"([1e16,1.5e-7,0.00001,-0.0,100.0])",
      R"("tab\tquote\"")",
  };
  for (const char* text : texts) {
    auto v = vexa::json::parse_ordered(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(dump(*v), text);
  }
}

// `erase_member` fills the gap with the last member instead of shifting the others, so member
// order changes. It returns false for a missing key or a value that is not an object.
TEST(JsonEraseMember, MovesTheLastMemberIntoTheGap) {
  // Concatenates keys in iteration order, so the order can be compared as one string.
  auto members_of = [](const ordered_json& v) {
    std::string keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys += it.key();
    return keys;
  };
  ordered_json v = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
  // Erasing "b" from a,b,c,d moves "d" into b's slot, giving "adc".
  EXPECT_TRUE(vexa::json::erase_member(v, "b"));
  EXPECT_EQ(members_of(v), "adc");
  EXPECT_EQ(v["d"], 4);

  EXPECT_TRUE(vexa::json::erase_member(v, "c"));  // the last member: nothing moves
  EXPECT_EQ(members_of(v), "ad");
  EXPECT_FALSE(vexa::json::erase_member(v, "zz"));
  EXPECT_TRUE(vexa::json::erase_member(v, "a"));
  EXPECT_TRUE(vexa::json::erase_member(v, "d"));
  EXPECT_TRUE(v.is_object());
  EXPECT_TRUE(v.empty());

  // Lookups still work after the rebuild.
  ordered_json w = {{"x", 1}, {"y", 2}, {"z", 3}};
  vexa::json::erase_member(w, "x");
  // "z" moved into x's slot and must still be found by key.
  EXPECT_EQ(w.at("z"), 3);
  EXPECT_EQ(w.at("y"), 2);
  EXPECT_EQ(dump(w), R"({"z":3,"y":2})");

  ordered_json not_object = ordered_json::array({1});
  // An array is refused even for a key that looks like an index.
  EXPECT_FALSE(vexa::json::erase_member(not_object, "0"));
}

}  // namespace
