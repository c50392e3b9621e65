#include "vexa/text.hpp"

#include <cstdint>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "vexa/utf8.hpp"

namespace vexa::text {
namespace {

// Characters that debug_quoted shows as \u{...}.
bool shown_escaped(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return false;
  }
}

// The escape of a character that has one by letter, or null.
const char* letter_escape(char32_t c) {
  switch (c) {
    case U'"': return "\\\"";
    case U'\\': return "\\\\";
    case U'\n': return "\\n";
    case U'\r': return "\\r";
    case U'\t': return "\\t";
    case U'\0': return "\\0";
    default: return nullptr;
  }
}

}  // namespace

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for_each_utf8_char(text, [&](const Utf8Char& c, std::size_t b, std::size_t e) {
    if (is_white_space(c.value)) return;
    if (begin == text.size()) begin = b;
    end = e;
  });
  if (begin >= end) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_blank = false;
  for_each_utf8_char(text, [&](const Utf8Char& c, std::size_t begin, std::size_t end) {
    if (is_white_space(c.value)) {
      pending_blank = !out.empty();
      return;
    }
    if (pending_blank) out += ' ';
    pending_blank = false;
    out.append(text.substr(begin, end - begin));
  });
  return out;
}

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
    std::string_view piece = utf8_prefix(text, kPieceBytes);
    if (piece.empty()) piece = text.substr(0, 1);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), static_cast<std::int32_t>(piece.size())));
    map(u);
    u.toUTF8String(out);
    text.remove_prefix(piece.size());
  }
  return out;
}

}  // namespace

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return map_case(text, [](icu::UnicodeString& u) { u.toLower(icu::Locale::getRoot()); });
}

std::string to_upper(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  return map_case(text, [](icu::UnicodeString& u) { u.toUpper(icu::Locale::getRoot()); });
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for_each_utf8_char(text, [&](const Utf8Char& c, std::size_t, std::size_t) {
    units += U16_LENGTH(static_cast<UChar32>(c.value));
  });
  return units;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for_each_utf8_char(text, [&](const Utf8Char& c, std::size_t, std::size_t) { out.push_back(c.value); });
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for_each_utf8_char(text, [&](const Utf8Char& c, std::size_t begin, std::size_t end) {
    if (const char* escape = letter_escape(c.value)) {
      out += escape;
    } else if (!c.valid) {
      out += "\\u{fffd}";
    } else if (shown_escaped(c.value)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c.value));
    } else {
      out.append(text.substr(begin, end - begin));
    }
  });
  out += '"';
  return out;
}


}  // namespace vexa::text
