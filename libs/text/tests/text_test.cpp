#include "vexa/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/utf8.hpp"

namespace vexa::text {
namespace {

TEST(DebugQuoted, EscapesWhatWouldHideOrBreakTheText) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      // Quote and backslash are escaped; newline, return, tab and NUL by letter.
      {"say \"hi\" \\ ok", R"("say \"hi\" \\ ok")"},
      {std::string("a\nb\rc\td\0e", 9), R"("a\nb\rc\td\0e")"},
      // Other control characters, DEL and C1 controls as \u{...} in lower-case hex.
      {"\x01|\x1b[0m\x7f|\u0085", R"("\u{1}|\u{1b}[0m\u{7f}|\u{85}")"},
      // Combining marks would attach to the character before them.
      {"e\u0301", R"("e\u{301}")"},
      // Separators other than the plain space, format, private-use and unassigned characters.
      {"\u00a0|\u200b|\u2028|\u2029|\ufeff", R"("\u{a0}|\u{200b}|\u{2028}|\u{2029}|\u{feff}")"},
      {"\ue000|\U0010fffd|\u0378", R"("\u{e000}|\u{10fffd}|\u{378}")"},
      // Printable characters, however far from ASCII, stay as they are; so does a real U+FFFD.
      {"caf\u00e9 \u2014 \U0001F600 'x' \ufffd", "\"caf\u00e9 \u2014 \U0001F600 'x' \ufffd\""},
      // Ill-formed bytes: one \u{fffd} for each maximal ill-formed subpart.
      {"a\xffz", R"("a\u{fffd}z")"},
      {"\xe2\x82", R"("\u{fffd}")"},
      {"\xc0\xaf", R"("\u{fffd}\u{fffd}")"},
      {"\xed\xa0\x80", R"("\u{fffd}\u{fffd}\u{fffd}")"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quoted(c.in), c.want) << c.want;
}

TEST(Utf8, IllFormedSequencesBecomeOneReplacementPerMaximalSubpart) {
  struct Case {
    std::string in;
    bool valid;
    std::string lossy;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", true, ""},
      {"caf\u00e9 \U0001F600", true, "caf\u00e9 \U0001F600"},
      {"\U0010FFFF", true, "\U0010FFFF"},
      {"\xff", false, r},
      {"\x80x", false, r + "x"},             // stray continuation byte
      {"\xc0\xaf", false, r + r},            // overlong: C0 never starts a sequence
      {"\xe0\x80\xaf", false, r + r + r},    // overlong three-byte form
      {"\xed\xa0\x80", false, r + r + r},    // surrogate
      {"\xf4\x90\x80\x80", false, r + r + r + r},  // beyond U+10FFFF
      {"\xe2\x82", false, r},                // cut short at the end
      {"\xf0\x9f\x98x", false, r + "x"},     // cut short before an ASCII byte
      {"a\xe2\x82\xac\xe2\x82" "b", false, "a\u20ac" + r + "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vexa::is_valid_utf8(c.in), c.valid) << c.lossy;
    EXPECT_EQ(vexa::utf8_lossy(c.in), c.lossy);
  }
}

TEST(Utf8, DecodesScalarValues) {
  EXPECT_EQ(decode_utf8("a\u00e9\u20ac\U0001F600"), U"a\u00e9\u20ac\U0001F600");
  EXPECT_EQ(decode_utf8("a\xe2\x82" "b\xff"), U"a\uFFFDb\uFFFD");
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space("\u2003 kitchen light\t\u00a0\u3000"), "kitchen light");
  EXPECT_EQ(trim_white_space(" \u2028\u0085\n"), "");
  EXPECT_EQ(trim_white_space(""), "");
  // Zero-width space and ill-formed bytes are not white space, so they stay.
  EXPECT_EQ(trim_white_space("\u200b x \xff"), "\u200b x \xff");
  EXPECT_TRUE(is_white_space(U'\u1680'));
  EXPECT_FALSE(is_white_space(U'\u180e'));
}

TEST(CaseMapping, FullUnicodeMappingWithoutLanguageRules) {
  EXPECT_EQ(to_lower("LIST"), "list");
  EXPECT_EQ(to_lower("Add-On 42"), "add-on 42");
  EXPECT_EQ(to_lower("\u00c0B\u00c9"), "\u00e0b\u00e9");
  // The root locale: a dotted capital I keeps its dot as a combining mark, as no Turkish rule applies.
  EXPECT_EQ(to_lower("\u0130"), "i\u0307");
  EXPECT_EQ(to_lower("\u03a3\u039f\u03a3"), "\u03c3\u03bf\u03c2");  // final sigma
  EXPECT_EQ(to_lower(""), "");
  EXPECT_EQ(to_upper("stra\u00dfe \u00e9"), "STRASSE \u00c9");
}

TEST(CaseMapping, IllFormedBytesAndMoreScripts) {
  EXPECT_EQ(to_lower("ABC def"), "abc def");
  EXPECT_EQ(to_lower("\u00c9T\u00c9"), "\u00e9t\u00e9");         // ÉTÉ
  EXPECT_EQ(to_lower("\u0130"), "i\u0307");                   // İ: two characters in the root locale
  EXPECT_EQ(to_lower("\u03a3\u039f\u03a6\u039f\u03a3"), "\u03c3\u03bf\u03c6\u03bf\u03c2");  // final sigma
  EXPECT_EQ(to_lower("a\xff"), "a\ufffd");
}

TEST(CaseMapping, WordsOfToolArguments) {
  EXPECT_EQ(to_lower("TiME"), "time");
  EXPECT_EQ(to_lower("\u0130"), "i\u0307");  // dotted capital I: full mapping, not the Turkish one
  EXPECT_EQ(to_lower("\u00c9T\u00c9"), "\u00e9t\u00e9");
  EXPECT_EQ(to_upper("friday"), "FRIDAY");
  EXPECT_EQ(to_upper("stra\u00dfe"), "STRASSE");    // one character becomes two
  EXPECT_EQ(to_upper(""), "");
}

}  // namespace
}  // namespace vexa::text

TEST(WhiteSpace, CollapsesRunsIntoSingleBlanks) {
  EXPECT_EQ(vexa::text::collapse_white_space("  Hello\u00a0\u00a0 World\n\r\t!\u3000"), "Hello World !");
  EXPECT_EQ(vexa::text::collapse_white_space(" \u2028 "), "");
  EXPECT_EQ(vexa::text::collapse_white_space("a\u200bb"), "a\u200bb");  // zero-width space is no white space
}

TEST(CaseMapping, FullUnicodeLowerCase) {
  EXPECT_EQ(vexa::text::to_lower("RE: \u00c9T\u00c9 \u0391\u0392"), "re: \u00e9t\u00e9 \u03b1\u03b2");
  EXPECT_EQ(vexa::text::to_lower("\u0130"), "i\u0307");  // one character becomes two
  EXPECT_EQ(vexa::text::to_lower("\xff"), "\ufffd");
}

TEST(Utf8Prefix, NeverSplitsACharacter) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"a\u00e9b", 2, "a"},            // é is two bytes: cut before it
      {"a\u00e9b", 3, "a\u00e9"},
      {"\u20ac\u20ac", 4, "\u20ac"},     // three-byte characters
      {"\U0001F600x", 3, ""},           // four bytes, nothing fits
      {"\U0001F600x", 4, "\U0001F600"},
      {"a\x80\x80\x80\x80", 3, "a\x80\x80"},  // stray continuation bytes cut anywhere
      {"ab\xe2\x82", 3, "ab"},        // a truncated sequence is kept whole or not at all
      {"", 0, ""},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vexa::utf8_prefix(c.text, c.max), c.expected) << c.text << " " << c.max;
}

TEST(Utf8Characters, CountAndPrefixByScalarValues) {
  EXPECT_EQ(vexa::utf8_char_count(""), 0u);
  EXPECT_EQ(vexa::utf8_char_count("Gr\u00fc\u00dfe"), 5u);      // seven bytes
  EXPECT_EQ(vexa::utf8_char_count("a\U0001F600"), 2u);
  EXPECT_EQ(vexa::utf8_char_count("\xE2\x82z"), 2u);            // one ill-formed sequence, one character
  EXPECT_EQ(vexa::utf8_char_prefix("Gr\u00fc\u00dfe", 3), "Gr\u00fc");
  EXPECT_EQ(vexa::utf8_char_prefix("a\U0001F600b", 2), "a\U0001F600");
  EXPECT_EQ(vexa::utf8_char_prefix("abc", 10), "abc");
  EXPECT_EQ(vexa::utf8_char_prefix("abc", 0), "");
}

TEST(CaseMapping, UpperCaseWordsOfApiArguments) {
  using vexa::text::to_lower;
  using vexa::text::to_upper;
  EXPECT_EQ(to_upper("center"), "CENTER");
  EXPECT_EQ(to_upper("right_to_left 2"), "RIGHT_TO_LEFT 2");
  EXPECT_EQ(to_upper("\u00e9t\u00e9"), "\u00c9T\u00c9");
  EXPECT_EQ(to_upper("i"), "I");  // no Turkish dotted capital
  EXPECT_EQ(to_lower("UNORDERED"), "unordered");
  EXPECT_EQ(to_upper(""), "");
  EXPECT_EQ(to_upper("a\xff"), "A\uFFFD");
}

TEST(Utf16Length, CountsCodeUnits) {
  using vexa::text::utf16_length;
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abcd"), 4u);
  EXPECT_EQ(utf16_length("\u4e2d\u6587"), 2u);   // three bytes each in UTF-8, one unit each
  EXPECT_EQ(utf16_length("a\U0001F600"), 3u);    // a surrogate pair
  EXPECT_EQ(utf16_length("\xE2\x82"), 1u);       // one ill-formed sequence, one U+FFFD
}
