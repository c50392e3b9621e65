/*
 * Encodes and strictly decodes base64 in two alphabets. encode turns whole three-byte groups into
 * four symbols, then a last partial group; encode_lines cuts encode's padded output into CR LF
 * lines. decode strips and checks padding, rejects impossible lengths, and reads symbols through a
 * per-alphabet table built at compile time, where -1 marks a byte outside the alphabet.
 */
#include "vexa/base64.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>

namespace vexa::base64 {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::string_view symbols(Alphabet alphabet) { return alphabet == Alphabet::Url ? kUrl : kStandard; }

// Symbol value per byte, or -1 for a byte outside the alphabet.
constexpr std::array<std::int8_t, 256> value_table(std::string_view alphabet) {
  std::array<std::int8_t, 256> table{};
  // Every entry starts at -1, since the zero of value-initialisation is also the value of "A".
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kStandardValues = value_table(kStandard);
constexpr auto kUrlValues = value_table(kUrl);

}  // namespace

std::string encode(std::string_view bytes, Alphabet alphabet, Padding padding) {
  const std::string_view table = symbols(alphabet);
  const std::size_t whole = bytes.size() / 3;
  const std::size_t rest = bytes.size() % 3;
  // Sized up front and filled with "=", so padding needs no writes: 4 bytes give whole 1 and rest
  // 1, so 8 symbols with padding, or 4 + 2 = 6 without.
  std::string out(whole * 4 + (rest == 0 ? 0 : padding == Padding::With ? 4 : rest + 1), '=');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* o = out.data();
  for (std::size_t g = 0; g < whole; ++g, in += 3, o += 4) {
    const std::uint32_t n = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    o[0] = table[(n >> 18) & 63];
    o[1] = table[(n >> 12) & 63];
    o[2] = table[(n >> 6) & 63];
    o[3] = table[n & 63];
  }
  if (rest > 0) {
    // Missing bytes count as zero, so the unused low bits of the last symbol are zero, as decode
    // requires.
    std::uint32_t n = std::uint32_t{in[0]} << 16;
    if (rest == 2) n |= std::uint32_t{in[1]} << 8;
    o[0] = table[(n >> 18) & 63];
    o[1] = table[(n >> 12) & 63];
    if (rest == 2) o[2] = table[(n >> 6) & 63];
  }
  return out;
}

std::string encode_lines(std::string_view bytes, std::size_t line_length) {
  std::string flat = encode(bytes);
  if (line_length == 0 || flat.size() <= line_length) return flat;
  // One break between lines and none after the last: 100 symbols at 76 per line give (100 - 1) /
  // 76 = 1 break, so 102 characters.
  const std::size_t breaks = (flat.size() - 1) / line_length;
  std::string out(flat.size() + breaks * 2, '\0');
  char* o = out.data();
  for (std::size_t at = 0; at < flat.size(); at += line_length) {
    if (at > 0) {
      *o++ = '\r';
      *o++ = '\n';
    }
    const std::size_t n = std::min(line_length, flat.size() - at);
    std::memcpy(o, flat.data() + at, n);
    o += n;
  }
  return out;
}

std::optional<std::string> decode(std::string_view text, Alphabet alphabet) {
  // Correct padding fills the last group to four symbols with one or two "=".
  if (text.ends_with('=')) {
    if (text.size() % 4 != 0) return std::nullopt;
    // "a===" loses "==" and still ends in "=", so it is rejected on the next line.
    text.remove_suffix(text.ends_with("==") ? 2 : 1);
    if (text.ends_with('=')) return std::nullopt;
  }
  // A lone leftover symbol holds 6 bits, less than a byte; rejecting it also keeps length % 4 - 1
  // in decoded_size from wrapping.
  if (text.size() % 4 == 1) return std::nullopt;
  const auto& values = alphabet == Alphabet::Url ? kUrlValues : kStandardValues;
  std::string out(decoded_size(text.size()), '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  char* o = out.data();
  const std::size_t whole = text.size() / 4;
  for (std::size_t g = 0; g < whole; ++g, in += 4, o += 3) {
    const int a = values[in[0]], b = values[in[1]], c = values[in[2]], d = values[in[3]];
    // Valid values are 0 to 63, so the OR is negative exactly when some symbol looked up -1.
    if ((a | b | c | d) < 0) return std::nullopt;
    const std::uint32_t n = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
    o[0] = static_cast<char>(n >> 16);
    o[1] = static_cast<char>((n >> 8) & 0xFF);
    o[2] = static_cast<char>(n & 0xFF);
  }
  // A last group of two symbols gives one byte (4 bits left over), of three two bytes (2 bits left);
  // the bits left over must be zero.
  const std::size_t rest = text.size() % 4;
  if (rest == 0) return out;
  std::uint32_t n = 0;
  for (std::size_t k = 0; k < rest; ++k) {
    const int v = values[in[k]];
    if (v < 0) return std::nullopt;
    n = (n << 6) | std::uint32_t(v);
  }
  if (rest == 2) {
    // "QQ" gives 16 and 16, so n = 1040 = 0x410: the low 4 bits are zero and n >> 4 is 65, "A";
    // "QR" leaves a 1 and fails.
    if ((n & 0xF) != 0) return std::nullopt;
    o[0] = static_cast<char>(n >> 4);
  } else {
    if ((n & 0x3) != 0) return std::nullopt;
    // Three symbols hold 18 bits: the top 8 and the next 8 are the bytes, and the low 2 must be
    // zero.
    o[0] = static_cast<char>(n >> 10);
    o[1] = static_cast<char>((n >> 2) & 0xFF);
  }
  return out;
}

}  // namespace vexa::base64
