/*
 * Builds and sends the multipart uploads of Drive files. `upload` takes a fresh boundary from
 * `new_boundary`, dumps `metadata` to JSON text, joins it and the content with `multipart_body`,
 * and sends the body with a Content-Type that names the same boundary, so the header and the body
 * always agree. If no random bytes can be had, the upload ends with that error before any request
 * is made. `is_valid_mime_type` and its token helpers check a type string before it can go into a
 * part header.
 */
#include "drive/upload.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"

namespace suitebridge::drive {

namespace {

// Every line break inside a multipart body is CR LF, not a bare LF.
constexpr std::string_view kCrLf = "\r\n";

// A character of an HTTP token (RFC 9110): what a MIME type and subtype are made of.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // Separators such as "/", ";" and the space are not token characters, so a token ends at them;
  // "text/plain" gives a type token of length 4.
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Length of the token at the start of `text`.
std::size_t token_length(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_token_char(text[n])) ++n;
  return n;
}

}  // namespace

vexa::Result<std::string> new_boundary() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may fill fewer bytes than asked, so the loop asks again from `filled` onward. An
    // interrupted call (EINTR) is retried, and any other error ends the function.
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return vexa::fail(std::string("Failed to make a multipart boundary: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  // These two lines fix 6 of the 128 bits to make a version-4 UUID, so 122 bits stay random.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the standard variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "boundary_";
  for (unsigned char b : bytes) {
    // Each byte gives two hex digits, high half first: 0x4f gives "4f", so 16 bytes give 32
    // digits.
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

std::string multipart_body(std::string_view boundary, std::string_view metadata_json, std::string_view content_type,
                           std::string_view content) {
  std::string body;
  // The 128 covers the fixed header text and the CR LFs around the three boundaries.
  body.reserve(metadata_json.size() + content.size() + 3 * boundary.size() + 128);
  body.append("--").append(boundary);
  body.append(kCrLf).append("Content-Type: application/json; charset=UTF-8").append(kCrLf).append(kCrLf);
  body.append(metadata_json);
  body.append(kCrLf).append("--").append(boundary);
  body.append(kCrLf).append("Content-Type: ").append(content_type).append(kCrLf).append(kCrLf);
  body.append(content);
  // The closing delimiter is the boundary with "--" after it, and nothing follows it.
  body.append(kCrLf).append("--").append(boundary).append("--");
  return body;
}

bool is_valid_mime_type(std::string_view mime_type) {
  for (char c : mime_type) {
    // Where char is signed, non-ASCII bytes are negative, so `c < 0x20` rejects them along with
    // the control bytes.
    if (c < 0x20 || c > 0x7E) return false;  // control bytes (CR, LF, ...) and non-ASCII
  }
  const std::size_t type = token_length(mime_type);
  // "text" fails because it has no "/" after the token, and "/plain" fails because its type token
  // is empty.
  if (type == 0 || type >= mime_type.size() || mime_type[type] != '/') return false;
  const std::string_view rest = mime_type.substr(type + 1);
  const std::size_t subtype = token_length(rest);
  if (subtype == 0) return false;
  // For "text/plain ; charset=UTF-8", the spaces are skipped and ";" is accepted. "text/plain x"
  // fails, because "x" is neither the end nor ";".
  std::string_view parameters = rest.substr(subtype);
  while (parameters.starts_with(' ')) parameters.remove_prefix(1);
  return parameters.empty() || parameters.front() == ';';
}

vexa::Result<nlohmann::json> upload(const google::GoogleClient& client, std::string_view method, const google::Url& url,
                                    const nlohmann::json& metadata, std::string_view content_type,
                                    std::string_view content) {
  auto boundary = new_boundary();
  if (!boundary) return vexa::fail(boundary.error());
  std::string body = multipart_body(*boundary, vexa::json::dump(metadata), content_type, content);
  return client.send_text(method, url, "multipart/related; boundary=" + *boundary, std::move(body));
}

}  // namespace suitebridge::drive
