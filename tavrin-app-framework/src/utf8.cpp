/*
 * Checks and repairs UTF-8 one sequence at a time: `sequence_length` measures the well-formed
 * sequence at the front of the text, and both public functions walk the text by that length.
 */
#include "utf8.hpp"

#include <cstdint>

namespace tavrin {

namespace {

// Length of the well-formed sequence at the start of `text`, or 0 when it is ill-formed.
std::size_t sequence_length(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  // p[0] is read unchecked, so callers must pass non-empty text.
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t extra = 0;
  std::uint32_t min = 0;
  std::uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, min = 0x80, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, min = 0x800, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (text.size() <= extra) return 0;
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Rejects overlong forms such as C0 80 (cp 0, below min 0x80), surrogates such as ED A0 80
  // (0xD800), and leads F5 to F7, which pass the mask but exceed 0x10FFFF.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return extra + 1;
}

}  // namespace

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = sequence_length(text);
    if (n == 0) {
      // One U+FFFD per rejected byte: a truncated E2 82 becomes two, since 82 alone is not a lead
      // byte.
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, n));
      text.remove_prefix(n);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = sequence_length(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

}  // namespace tavrin
