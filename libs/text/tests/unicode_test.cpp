#include "vexa/unicode.hpp"

#include <gtest/gtest.h>

namespace vexa::unicode {
namespace {

TEST(CaseMapping, FullMappingWithoutLanguageRules) {
  EXPECT_EQ(upper_case("center"), "CENTER");
  EXPECT_EQ(upper_case("right_to_left 2"), "RIGHT_TO_LEFT 2");
  EXPECT_EQ(upper_case("stra\u00dfe"), "STRASSE");     // one character becomes two
  EXPECT_EQ(upper_case("\u00e9t\u00e9"), "\u00c9T\u00c9");
  EXPECT_EQ(upper_case("i"), "I");                     // no Turkish dotted capital
  EXPECT_EQ(lower_case("UNORDERED"), "unordered");
  EXPECT_EQ(lower_case("\u00c0B"), "\u00e0b");
  EXPECT_EQ(lower_case("\u03a3\u039f\u03a3"), "\u03c3\u03bf\u03c2");  // final sigma
  EXPECT_EQ(upper_case(""), "");
  EXPECT_EQ(upper_case("a\xff"), "A\uFFFD");
}

TEST(Utf16Length, CountsCodeUnits) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abcd"), 4u);
  EXPECT_EQ(utf16_length("\u4e2d\u6587"), 2u);          // three bytes each in UTF-8, one unit each
  EXPECT_EQ(utf16_length("a\U0001F600"), 3u);           // a surrogate pair
  EXPECT_EQ(utf16_length("\xE2\x82"), 1u);              // one ill-formed sequence, one U+FFFD
}

}  // namespace
}  // namespace vexa::unicode
