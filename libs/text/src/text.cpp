#include "vexa/text.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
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
// Pieces of 256 MiB keep every piece well inside that limit, also after a mapping that lengthens it.
constexpr std::size_t kPieceBytes = std::size_t{1} << 28;

// Only ICU's C functions are called, which a program may load on first use (libs/icu_loader).
using CaseMap = std::int32_t (*)(UChar*, std::int32_t, const UChar*, std::int32_t, const char*, UErrorCode*);

// UTF-8 as UTF-16, each ill-formed sequence as U+FFFD; nothing when ICU fails.
std::optional<std::u16string> utf16_of(std::string_view utf8) {
  const auto size = static_cast<std::int32_t>(utf8.size());
  std::int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(nullptr, 0, &length, utf8.data(), size, 0xFFFD, nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), length, &length, utf8.data(), size, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

// The text mapped by `map` in the root locale; nothing when ICU fails.
std::optional<std::u16string> mapped(const std::u16string& text, CaseMap map) {
  const auto size = static_cast<std::int32_t>(text.size());
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t length = map(nullptr, 0, text.data(), size, "", &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  map(out.data(), length, text.data(), size, "", &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

// UTF-16 appended to `out` as UTF-8, an unpaired surrogate as U+FFFD; false when ICU fails.
bool append_utf8(std::string& out, const std::u16string& text) {
  const auto size = static_cast<std::int32_t>(text.size());
  std::int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(nullptr, 0, &length, text.data(), size, 0xFFFD, nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(length));
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data() + at, length, &length, text.data(), size, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) {
    out.resize(at);
    return false;
  }
  return true;
}

// The text case-mapped by `map`. Should ICU fail (it could not be loaded), a piece is kept as it is.
std::string map_case(std::string_view text, CaseMap map) {
  std::string out;
  while (!text.empty()) {
    std::string_view piece = utf8_prefix(text, kPieceBytes);
    if (piece.empty()) piece = text.substr(0, 1);
    const auto units = utf16_of(piece);
    const auto result = units ? mapped(*units, map) : std::nullopt;
    if (!result || !append_utf8(out, *result)) out.append(piece);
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
  return map_case(text, u_strToLower);
}

std::string to_upper(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  return map_case(text, u_strToUpper);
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
