// The lenient readers of argument values: what each accepts and the exact words of each failure.
#include <string>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "util/lenient.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::util {
namespace {

Json J(const char* text) { return Json::parse(text); }

TEST(FlexibleBool, AcceptedFormsAndRefusals) {
  struct Case {
    Json value;
    std::optional<bool> want;
  };
  const Case cases[] = {
      {true, true},
      {false, false},
      {"true", true},
      {" Yes ", true},
      {"\u00a0\tON\u3000", true},  // any Unicode white space is trimmed
      {"y", true},
      {"1", true},
      {"OFF", false},
      {"No", false},
      {"n", false},
      {"0", false},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"2", std::nullopt},
      {"1.0", std::nullopt},
      {"yes please", std::nullopt},
      {"\u0130", std::nullopt},  // only A-Z fold to lower case
      {J("2"), true},
      {J("-1"), true},
      {J("0"), false},
      {J("9223372036854775807"), true},
      {J("9223372036854775808"), std::nullopt},  // above the signed 64-bit range
      {J("1.0"), std::nullopt},
      {J("0.0"), std::nullopt},
      {nullptr, std::nullopt},
      {J("[1]"), std::nullopt},
      {J("{}"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_flexible_bool(c.value), c.want) << c.value.dump();
}

TEST(FlexibleBool, FailureMessagesShowTheValueAsCompactJson) {
  EXPECT_EQ(flexible_bool_error(J("[1]")), R"(expected boolean or string "true"/"false", got [1])");
  EXPECT_EQ(flexible_bool_error("maybe"), R"(expected boolean or string "true"/"false", got "maybe")");
  EXPECT_EQ(flexible_bool_error(nullptr), R"(expected boolean or string "true"/"false", got null)");
  EXPECT_EQ(flexible_bool_error(J("1.5")), R"(expected boolean or string "true"/"false", got 1.5)");
  EXPECT_EQ(flexible_bool_error(J(R"({"a": [1, 2], "b": "q\"\\\n"})")),
            R"(expected boolean or string "true"/"false", got {"a":[1,2],"b":"q\"\\\n"})");
  EXPECT_EQ(flexible_bool_error("\x01\x1f\u00e9"), "expected boolean or string \"true\"/\"false\", got \"\\u0001\\u001f\u00e9\"");
  EXPECT_EQ(flexible_option_bool_error("maybe"),
            R"(expected boolean, string "true"/"false", or null, got "maybe")");
}

TEST(FlexibleBool, OptionalReaderTakesNullAsNone) {
  EXPECT_EQ(*deserialize_optional_flexible_bool(nullptr), std::optional<bool>());
  EXPECT_EQ(*deserialize_optional_flexible_bool("no"), std::optional<bool>(false));
  EXPECT_EQ(*deserialize_optional_flexible_bool(J("-3")), std::optional<bool>(true));
  const auto maybe = deserialize_optional_flexible_bool("maybe");
  ASSERT_FALSE(maybe.has_value());
  EXPECT_EQ(maybe.error(), R"(expected boolean, string "true"/"false", or null, got "maybe")");
  EXPECT_EQ(deserialize_optional_flexible_bool(J("2.5")).error(),
            R"(expected boolean, string "true"/"false", or null, got 2.5)");
}

TEST(CoerceNumericString, NumbersOfTheRightKind) {
  struct Case {
    Json in;
    Json::value_t kind;
    std::string text;  // compact JSON of the result
  };
  using T = Json::value_t;
  const Case cases[] = {
      {" 42 ", T::number_unsigned, "42"},
      {"-7", T::number_integer, "-7"},
      {"+5", T::number_unsigned, "5"},
      {"-0", T::number_unsigned, "0"},
      {"007", T::number_unsigned, "7"},
      {"18446744073709551615", T::number_unsigned, "18446744073709551615"},
      {"-9223372036854775808", T::number_integer, "-9223372036854775808"},
      {"9223372036854775808", T::number_unsigned, "9223372036854775808"},
      {"18446744073709551616", T::number_float, "1.8446744073709552e19"},
      {"-9223372036854775809", T::number_float, "-9.223372036854776e18"},
      {"3.5", T::number_float, "3.5"},
      {"1e3", T::number_float, "1000.0"},
      {"1.", T::number_float, "1.0"},
      {".5", T::number_float, "0.5"},
      {"-2.5E-1", T::number_float, "-0.25"},
      {"1e-400", T::number_float, "0.0"},  // underflow reads as zero
      {"\u2003 8 \n", T::number_unsigned, "8"},
      // Not numbers: returned unchanged, white space included.
      {"1e400", T::string, R"("1e400")"},
      {"nan", T::string, R"("nan")"},
      {"inf", T::string, R"("inf")"},
      {"infinity", T::string, R"("infinity")"},
      {"abc", T::string, R"("abc")"},
      {"", T::string, R"("")"},
      {" ", T::string, R"(" ")"},
      {"+", T::string, R"("+")"},
      {".", T::string, R"(".")"},
      {"1e", T::string, R"("1e")"},
      {"1_000", T::string, R"("1_000")"},
      {"1,000", T::string, R"("1,000")"},
      {"0x10", T::string, R"("0x10")"},
      {"12abc", T::string, R"("12abc")"},
      {"+-1", T::string, R"("+-1")"},
      {" 5 x", T::string, R"(" 5 x")"},
      {true, T::boolean, "true"},
      {nullptr, T::null, "null"},
      {J("2.5"), T::number_float, "2.5"},
  };
  for (const auto& c : cases) {
    const Json out = coerce_numeric_string(c.in);
    EXPECT_EQ(out.type(), c.kind) << c.in.dump();
    EXPECT_EQ(vexa::json::dump(out), c.text) << c.in.dump();
  }
}

// Either a value or the failure text of a reader.
template <class T>
std::variant<std::optional<T>, std::string> outcome(const Read<std::optional<T>>& r) {
  if (r) return *r;
  return r.error();
}

TEST(OptionalNumberReaders, UsizeAndU64) {
  using R = std::variant<std::optional<std::size_t>, std::string>;
  EXPECT_EQ(outcome(deserialize_optional_flexible_usize("10")), R(std::optional<std::size_t>(10)));
  EXPECT_EQ(outcome(deserialize_optional_flexible_usize(nullptr)), R(std::optional<std::size_t>()));
  EXPECT_EQ(outcome(deserialize_optional_flexible_usize("10.0")),
            R("invalid type: floating point `10.0`, expected usize"));
  EXPECT_EQ(outcome(deserialize_optional_flexible_usize("-1")), R("invalid value: integer `-1`, expected usize"));
  EXPECT_EQ(outcome(deserialize_optional_flexible_usize(true)), R("invalid type: boolean `true`, expected usize"));
  EXPECT_EQ(outcome(deserialize_optional_flexible_usize("ten")), R(R"(invalid type: string "ten", expected usize)"));
  EXPECT_EQ(outcome(deserialize_optional_flexible_usize(J("[]"))), R("invalid type: sequence, expected usize"));
  EXPECT_EQ(outcome(deserialize_optional_flexible_usize(J("18446744073709551615"))),
            R(std::optional<std::size_t>(18446744073709551615u)));
  EXPECT_EQ(outcome(deserialize_optional_flexible_u64("-5")).index(), 1u);
  EXPECT_EQ(std::get<1>(outcome(deserialize_optional_flexible_u64("-5"))), "invalid value: integer `-5`, expected u64");
  // The readers for numbers that must be given reject null.
  EXPECT_EQ(deserialize_flexible_usize(nullptr).error(), "invalid type: null, expected usize");
  EXPECT_EQ(deserialize_flexible_u64(nullptr).error(), "invalid type: null, expected u64");
  EXPECT_EQ(*deserialize_flexible_u64(" 15 "), 15u);
  EXPECT_EQ(deserialize_flexible_usize("1e3").error(), "invalid type: floating point `1000.0`, expected usize");
}

TEST(OptionalNumberReaders, NarrowIntegersAndFloat) {
  EXPECT_EQ(*deserialize_optional_flexible_u16("65535"), std::optional<std::uint16_t>(65535));
  EXPECT_EQ(deserialize_optional_flexible_u16(J("65536")).error(), "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(deserialize_optional_flexible_u16(J("-1")).error(), "invalid value: integer `-1`, expected u16");
  EXPECT_EQ(*deserialize_optional_flexible_i32("-2147483648"), std::optional<std::int32_t>(-2147483648));
  EXPECT_EQ(*deserialize_optional_flexible_i32(" -1 "), std::optional<std::int32_t>(-1));
  EXPECT_EQ(deserialize_optional_flexible_i32("2147483648").error(),
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(deserialize_optional_flexible_i32(J("2.5")).error(), "invalid type: floating point `2.5`, expected i32");
  EXPECT_EQ(deserialize_optional_flexible_i32(J("5.0")).error(), "invalid type: floating point `5.0`, expected i32");
  EXPECT_EQ(*deserialize_optional_flexible_f64("7"), std::optional<double>(7.0));
  EXPECT_EQ(*deserialize_optional_flexible_f64(J("-3")), std::optional<double>(-3.0));
  EXPECT_EQ(*deserialize_optional_flexible_f64(" 4.89 "), std::optional<double>(4.89));
  EXPECT_EQ(*deserialize_optional_flexible_f64(nullptr), std::optional<double>());
  EXPECT_EQ(deserialize_optional_flexible_f64(J("{}")).error(), "invalid type: map, expected f64");
  EXPECT_EQ(deserialize_optional_flexible_f64("").error(), R"(invalid type: string "", expected f64)");
}

TEST(FoundText, DescribesEachKindOfValue) {
  struct Case {
    Json value;
    std::string want;
  };
  const Case cases[] = {
      {nullptr, "null"},
      {false, "boolean `false`"},
      {J("25"), "integer `25`"},
      {J("-25"), "integer `-25`"},
      {J("2.5"), "floating point `2.5`"},
      {J("10.0"), "floating point `10.0`"},
      {J("1e16"), "floating point `1e16`"},
      {J("1.5e-7"), "floating point `1.5e-7`"},
      {J("1e100"), "floating point `1e100`"},
      {J("0.00001"), "floating point `0.00001`"},
      {J("123456789012345.6"), "floating point `123456789012345.6`"},
      {J("-0.25"), "floating point `-0.25`"},
      {J("[1]"), "sequence"},
      {J("{}"), "map"},
      // The text in debug quotes (the quoting itself is tested with the shared text helpers).
      {"abc", R"(string "abc")"},
      {"say \"hi\"\n", R"(string "say \"hi\"\n")"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_found(c.value), c.want) << c.value.dump();
}

}  // namespace
}  // namespace domobridge::util
