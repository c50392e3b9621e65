/*
 * `Url` keeps the path and the query in two strings and joins them only in `text`, so query pairs
 * may be added before the path is complete. Each caller value passes through vexa::http encoding,
 * or through the checks in `encoded_segment` and `resource`, before it is appended. A failed step
 * calls `spoil`, which records only the first error. Every later step checks `error_` first and
 * returns without appending, so the address stops at the last good step and `error()` tells the
 * caller not to use it.
 */
#include "google/url.hpp"

#include <vector>

#include <fmt/format.h>

#include "vexa/http.hpp"
#include "vexa/text.hpp"

namespace suitebridge::google {

namespace {

// The "/"-separated parts of a text; the empty text is one empty part.
std::vector<std::string_view> split_parts(std::string_view text) {
  // "a//b" gives "a", "", "b", and a trailing "/" gives an empty last part. Empty parts are kept
  // so that they count against the pattern.
  std::vector<std::string_view> parts;
  while (true) {
    const auto slash = text.find('/');
    parts.push_back(text.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    text.remove_prefix(slash + 1);
  }
}

}  // namespace

// The host address has no trailing slash and the path literal brings its own leading "/".
Url::Url(const GoogleEndpoints& endpoints, Host host, Literal path) : path_(endpoints.base(host)) {
  path_ += path.text();
}

void Url::spoil(vexa::Error error) {
  // Later errors are dropped, so `error()` names the first step that failed.
  if (!error_) error_ = std::move(error);
}

Url& Url::path(Literal piece) {
  // No encoding is needed: `Literal` already refused the bytes that could end the path at compile
  // time.
  if (!error_) path_ += piece.text();
  return *this;
}

Url& Url::segment(std::string_view value) {
  if (error_) return *this;
  auto encoded = vexa::http::encode_path_segment(value);
  if (!encoded) {
    spoil(encoded.error());
    return *this;
  }
  path_ += '/';
  path_ += *encoded;
  return *this;
}

Url& Url::encoded_segment(std::string_view encoded) {
  if (error_) return *this;
  auto hex_value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // What the segment names once decoded: a server that normalises "%2E" to "." must not find a dot
  // segment in it either.
  std::string decoded;
  bool plain = !encoded.empty();
  for (std::size_t i = 0; plain && i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '%') {
      // `i + 2 < size` makes sure both hex digits exist before they are read. "%2" at the end is
      // refused.
      plain = i + 2 < encoded.size() && hex_value(encoded[i + 1]) >= 0 && hex_value(encoded[i + 2]) >= 0;
      // `decoded` serves only the dot-segment check below. The appended text is always `encoded`
      // as given.
      if (plain) decoded += static_cast<char>(hex_value(encoded[i + 1]) * 16 + hex_value(encoded[i + 2]));
      // Skips the two hex digits; the loop's `++i` then moves past them. When `plain` has just
      // become false, the loop ends anyway.
      i += 2;
    } else {
      plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_' || c == '~';
      decoded += c;
    }
  }
  if (!plain || decoded == "." || decoded == "..") {
    // A dot segment is named as it reads, as `segment` names it.
    const std::string_view shown = plain ? std::string_view(decoded) : encoded;
    spoil(vexa::Error(fmt::format("invalid URL path segment {}", vexa::text::debug_quoted(shown))));
    return *this;
  }
  path_ += '/';
  path_ += encoded;
  return *this;
}

Url& Url::resource(std::string_view name, Literal pattern) {
  if (error_) return *this;
  const std::vector<std::string_view> parts = split_parts(name);
  const std::vector<std::string_view> wanted = split_parts(pattern.text());
  std::string built;
  std::size_t next = 0;
  bool matches = true;
  for (std::size_t w = 0; w < wanted.size() && matches; ++w) {
    // "**" is special only as the last pattern part. Anywhere else it is a fixed part that must
    // equal "**".
    const bool takes_the_rest = wanted[w] == "**" && w + 1 == wanted.size();
    const std::size_t count = takes_the_rest ? parts.size() - next : 1;
    if (count == 0 || next + count > parts.size()) {
      matches = false;
      break;
    }
    for (std::size_t k = 0; k < count && matches; ++k, ++next) {
      if (takes_the_rest || wanted[w] == "*") {
        auto encoded = vexa::http::encode_path_segment(parts[next]);
        matches = encoded.has_value();
        if (matches) built += "/" + *encoded;
      } else {
        matches = parts[next] == wanted[w];
        // The fixed part is taken from the pattern, and it is used only when it equals the name's
        // part.
        built += "/" + std::string(wanted[w]);
      }
    }
  }
  if (!matches || next != parts.size()) {
    spoil(vexa::Error(
        fmt::format("invalid resource name {}: expected {}", vexa::text::debug_quoted(name), pattern.text())));
    return *this;
  }
  // Appended only after the whole match succeeds, so a failed name leaves `path_` untouched.
  path_ += built;
  return *this;
}

Url& Url::query(Literal name, std::string_view value) {
  if (error_) return *this;
  // "&" goes only between pairs, never before the first one.
  if (!query_.empty()) query_ += '&';
  query_ += name.text();
  query_ += '=';
  query_ += vexa::http::form_encode(value);
  return *this;
}

Url& Url::fixed_query(Literal name, Literal value) {
  if (error_) return *this;
  if (!query_.empty()) query_ += '&';
  query_ += name.text();
  query_ += '=';
  // Appended verbatim: the value is a `Literal`, so it cannot hold "?", "#", "%" or blanks.
  query_ += value.text();
  return *this;
}

// "?" is added only when at least one pair exists.
std::string Url::text() const { return query_.empty() ? path_ : path_ + "?" + query_; }

}  // namespace suitebridge::google
