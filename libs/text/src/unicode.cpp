/*
 * Upper- and lower-cases UTF-8 text with ICU's full mappings in the root locale, so no language
 * rules apply, and counts the UTF-16 code units a text needs. Text that is all ASCII is mapped
 * byte by byte without ICU. Other text goes through map_case, which cuts it into character-aligned
 * pieces, converts each piece to a UnicodeString, maps it in place and appends the UTF-8 result.
 * Ill-formed bytes come out as U+FFFD.
 */
#include "vexa/unicode.hpp"

#include <cstdint>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "vexa/utf8.hpp"

namespace vexa::unicode {
namespace {

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ICU strings hold at most 2^31 units, so a longer text is mapped in pieces cut between characters.
// Pieces of 256 MiB keep every piece well inside that limit.
constexpr std::size_t kPieceBytes = std::size_t{1} << 28;

template <class Map>
std::string map_case(std::string_view text, Map map) {
  std::string out;
  while (!text.empty()) {
    std::string_view piece = vexa::utf8_prefix(text, kPieceBytes);
    // When utf8_prefix returns nothing, taking one byte keeps the loop going, since every pass
    // must shorten `text`.
    if (piece.empty()) piece = text.substr(0, 1);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), static_cast<std::int32_t>(piece.size())));
    map(u);
    // toUTF8String appends, so the pieces join up in `out` in order.
    u.toUTF8String(out);
    text.remove_prefix(piece.size());
  }
  return out;
}

}  // namespace

std::string upper_case(std::string_view text) {
  // For ASCII the root-locale mapping only swaps a-z and A-Z, so this path gives the same result
  // as ICU.
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  return map_case(text, [](icu::UnicodeString& u) { u.toUpper(icu::Locale::getRoot()); });
}

std::string lower_case(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return map_case(text, [](icu::UnicodeString& u) { u.toLower(icu::Locale::getRoot()); });
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  vexa::for_each_utf8_char(text, [&](const vexa::Utf8Char& c, std::size_t, std::size_t) {
    // U16_LENGTH is 2 above U+FFFF and 1 otherwise, so "a\U0001F600" counts 1 + 2 = 3.
    units += U16_LENGTH(static_cast<UChar32>(c.value));
  });
  return units;
}

}  // namespace vexa::unicode
