#pragma once
// UTF-8 decoding, validity and lossy conversion, for texts that come from outside (environment
// variables, files, command output, URLs). Byte-level only: no Unicode tables are needed here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexa {

// One step of decoding: the character at a byte offset and how many bytes it takes.
struct Utf8Char {
  char32_t value = 0;       // the scalar value, or U+FFFD where the bytes are ill-formed
  std::size_t length = 0;   // bytes taken: the sequence, or its maximal ill-formed subpart
  bool valid = false;       // false when `value` stands in for ill-formed bytes
};

// Decodes the character that starts at `text[i]` (i < text.size()). Ill-formed bytes (a stray
// continuation byte, a truncated or overlong sequence, a surrogate, a code point beyond U+10FFFF)
// give U+FFFD for their maximal ill-formed subpart, the longest prefix of a well-formed sequence,
// or a single byte; so "\xE2\x82" is one replacement and "\xC0\xAF" two.
inline Utf8Char next_utf8_char(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len = 0;
  char32_t cp = 0;
  // The allowed range of the second byte; it rules out overlong forms, surrogates and values
  // beyond U+10FFFF before they are read any further.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {U'\uFFFD', 1, false};
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= text.size()) return {U'\uFFFD', k, false};
    const auto b = static_cast<unsigned char>(text[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {U'\uFFFD', k, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len, true};
}

// Calls `f(character, byte_begin, byte_end)` for each character of `text`, ill-formed bytes
// reading as U+FFFD as next_utf8_char says.
template <class F>
void for_each_utf8_char(std::string_view text, F&& f) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = next_utf8_char(text, i);
    f(c, i, i + c.length);
    i += c.length;
  }
}

// Length of the well-formed UTF-8 sequence that starts at `text[i]`, or 0 when the bytes there are
// not one.
inline std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  const Utf8Char c = next_utf8_char(text, i);
  return c.valid ? c.length : 0;
}

inline bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// `text` with each maximal ill-formed subpart replaced by U+FFFD; well-formed text is unchanged.
inline std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_utf8_char(text, [&](const Utf8Char& c, std::size_t begin, std::size_t end) {
    if (c.valid) {
      out.append(text.substr(begin, end - begin));
    } else {
      out += "\xEF\xBF\xBD";
    }
  });
  return out;
}

// The longest prefix of `text` of at most `max_bytes` bytes that does not end inside a UTF-8
// sequence: a cut never splits a character, so valid text stays valid (ill-formed bytes count as
// characters of their own). The whole text when it is short enough.
inline std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Where the character holding the first byte past the cut may begin: at most three bytes back.
  std::size_t start = max_bytes;
  for (int k = 0; k < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++k) --start;
  if (start < max_bytes && start + next_utf8_char(text, start).length > max_bytes) return text.substr(0, start);
  return text.substr(0, max_bytes);
}

// The number of characters (Unicode scalar values) of `text`, ill-formed bytes counting as the
// characters next_utf8_char reads them as.
inline std::size_t utf8_char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += next_utf8_char(text, i).length) ++count;
  return count;
}

// The first `count` characters of `text` (the whole text when it has no more), never a split one.
inline std::string_view utf8_char_prefix(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) end += next_utf8_char(text, end).length;
  return text.substr(0, end);
}

}  // namespace vexa
