#include "vexa/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexa::base64 {
namespace {

TEST(Base64, EncodesBothAlphabetsWithAndWithoutPadding) {
  const std::string bytes("\xfb\xff\x00\x41", 4);
  EXPECT_EQ(encode(bytes), "+/8AQQ==");
  EXPECT_EQ(encode(bytes, Alphabet::Url), "-_8AQQ==");
  EXPECT_EQ(encode(bytes, Alphabet::Url, Padding::None), "-_8AQQ");
  EXPECT_EQ(encode("ab", Alphabet::Standard, Padding::With), "YWI=");
  EXPECT_EQ(encode("abc"), "YWJj");
  EXPECT_EQ(encode(""), "");
}

TEST(Base64, LinesOfAFixedLengthJoinedByCrLf) {
  EXPECT_EQ(encode_lines(std::string(57, 'a'), 76), encode(std::string(57, 'a')));  // exactly one line
  const std::string two = encode_lines(std::string(60, 'a'), 76);
  EXPECT_EQ(two, encode(std::string(60, 'a')).insert(76, "\r\n"));
  EXPECT_EQ(encode_lines("", 76), "");
}

// Padding may be there or not, but only where it belongs; the bits past the last byte must be zero.
TEST(Base64, DecodesStrictly) {
  struct Case {
    const char* text;
    Alphabet alphabet;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"SGk", Alphabet::Url, "Hi"},
      {"SGk=", Alphabet::Url, "Hi"},
      {"SA", Alphabet::Url, "H"},
      {"SA==", Alphabet::Url, "H"},
      {"", Alphabet::Url, ""},
      {"-_8A", Alphabet::Url, std::string("\xfb\xff\x00", 3)},
      {"+/8A", Alphabet::Standard, std::string("\xfb\xff\x00", 3)},
      {"+/8A", Alphabet::Url, std::nullopt},   // the other alphabet
      {"-_8A", Alphabet::Standard, std::nullopt},
      {"SA=", Alphabet::Url, std::nullopt},    // padding that does not fill the group
      {"SGk==", Alphabet::Url, std::nullopt},
      {"SA===", Alphabet::Url, std::nullopt},
      {"S=A=", Alphabet::Url, std::nullopt},   // "=" inside the text
      {"=", Alphabet::Url, std::nullopt},
      {"S", Alphabet::Url, std::nullopt},      // a single symbol in the last group
      {"SGkhS", Alphabet::Url, std::nullopt},
      {"SB", Alphabet::Url, std::nullopt},     // unused bits not zero
      {"SGl", Alphabet::Url, std::nullopt},
      {"SG k", Alphabet::Url, std::nullopt},   // white space is not skipped
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.text, c.alphabet), c.bytes) << c.text;
}

TEST(Base64, RoundTripsEveryLength) {
  std::string bytes;
  for (int n = 0; n < 70; ++n) {
    for (auto alphabet : {Alphabet::Standard, Alphabet::Url}) {
      for (auto padding : {Padding::With, Padding::None}) {
        EXPECT_EQ(decode(encode(bytes, alphabet, padding), alphabet), bytes) << n;
      }
    }
    EXPECT_EQ(decoded_size(encode(bytes, Alphabet::Url, Padding::None).size()), bytes.size());
    bytes += static_cast<char>(n * 37 + 11);
  }
}

}  // namespace
}  // namespace vexa::base64
