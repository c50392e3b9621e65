/*
 * Builds Gmail API message resources as JSON for tests to serve, registers them at message and
 * thread paths, and parses what a client sends back. sent_message turns a recorded send request,
 * either a multipart upload or a JSON body carrying base64url raw text, into its request JSON plus
 * the message parsed by parse_mime. parse_mime splits headers from body and, when the Content-Type
 * has a boundary, recurses into the parts found by boundary_of and split_parts. decoded_part and
 * decode_words undo the base64 body and header encodings a client may apply.
 */
#include "vexa/fake/google/gmail.hpp"

#include "vexa/base64.hpp"
#include "vexa/http.hpp"

namespace vexa::fake::gmail {

namespace {

using nlohmann::json;

// ASCII-only case folding, enough for header names.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The boundary parameter of a Content-Type value, quoted or not.
std::string boundary_of(std::string_view content_type) {
  // The search is case-sensitive, and "boundary=" is 9 characters, hence the offset. E.g.
  // boundary="x y" gives "x y"; unquoted, boundary=abc; charset=utf-8 gives "abc".
  const auto at = content_type.find("boundary=");
  if (at == std::string_view::npos) return {};
  std::string_view rest = content_type.substr(at + 9);
  if (rest.starts_with('"')) {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  return std::string(rest.substr(0, rest.find_first_of("; \r\n")));
}

// The parts of a multipart body: what lies between the delimiter lines "--B" (each at a line start),
// without the CR LF that belongs to the next delimiter; the close delimiter "--B--" ends the list.
std::vector<MimeEntity> split_parts(std::string_view body, const std::string& boundary) {
  std::vector<MimeEntity> parts;
  const std::string delimiter = "--" + boundary;
  // The first delimiter may open the body; otherwise it must follow a CR LF, which is skipped so
  // at points at the dashes. Any preamble before it is ignored.
  std::size_t at = body.starts_with(delimiter) ? 0 : body.find("\r\n" + delimiter);
  if (at != 0 && at != std::string_view::npos) at += 2;
  while (at != std::string_view::npos) {
    const std::size_t after = at + delimiter.size();
    // Two dashes right after the boundary mark the close delimiter, which ends the list.
    if (body.substr(after).starts_with("--")) break;
    // The part starts on the line after the delimiter, so anything after the boundary on that line
    // is skipped; a delimiter with no line end yields no part.
    const std::size_t start = body.find("\r\n", after);
    if (start == std::string_view::npos) break;
    const std::size_t next = body.find("\r\n" + delimiter, start + 2);
    // With no further delimiter the part runs to the end of the body.
    const std::size_t end = next == std::string_view::npos ? body.size() : next;
    parts.push_back(parse_mime(body.substr(start + 2, end - start - 2)));
    at = next == std::string_view::npos ? next : next + 2;
  }
  return parts;
}

}  // namespace

// Gmail bodies use the URL-safe alphabet; padding is optional so tests can send both forms.
std::string body_data(std::string_view content, bool padded) {
  return vexa::base64::encode(content, vexa::base64::Alphabet::Url,
                              padded ? vexa::base64::Padding::With : vexa::base64::Padding::None);
}

json text_part(std::string_view mime_type, std::string_view content, bool padded) {
  json body = {{"size", content.size()}};
  // An empty body carries only its size, with no data field.
  if (!content.empty()) body["data"] = body_data(content, padded);
  return {{"mimeType", mime_type}, {"filename", ""}, {"body", std::move(body)}};
}

json multipart(std::string_view mime_type, std::vector<json> parts) {
  return {{"mimeType", mime_type}, {"filename", ""}, {"body", {{"size", 0}}}, {"parts", std::move(parts)}};
}

json attachment_part(std::string_view filename, std::string_view mime_type, std::string_view attachment_id,
                     long long size) {
  // An attachment carries an attachmentId in place of inline data.
  return {{"mimeType", mime_type}, {"filename", filename}, {"body", {{"attachmentId", attachment_id}, {"size", size}}}};
}

json message(std::string_view id, std::string_view thread_id, const std::vector<std::pair<std::string, std::string>>& headers,
             json payload, std::string_view snippet) {
  json list = json::array();
  for (const auto& [name, value] : headers) list.push_back({{"name", name}, {"value", value}});
  // Headers go into the payload, replacing any it had; every message gets the INBOX label.
  payload["headers"] = std::move(list);
  return {{"id", id}, {"threadId", thread_id}, {"snippet", snippet}, {"labelIds", {"INBOX"}}, {"payload", std::move(payload)}};
}

std::string message_path(std::string_view id) {
  return "/gmail/v1/users/me/messages/" + vexa::http::encode_path_segment(id).value();
}

std::string thread_path(std::string_view id) {
  return "/gmail/v1/users/me/threads/" + vexa::http::encode_path_segment(id).value();
}

void serve_message(FakeHttpServer& google, std::string_view id, const json& resource) {
  google.on("GET", message_path(id), Reply::json(200, resource.dump()));
}

void serve_thread(FakeHttpServer& google, std::string_view id, const json& resource) {
  google.on("GET", thread_path(id), Reply::json(200, resource.dump()));
}

void fail_message(FakeHttpServer& google, std::string_view id) {
  google.on("GET", message_path(id), Reply::json(404, kNotFound));
}

void fail_thread(FakeHttpServer& google, std::string_view id) {
  google.on("GET", thread_path(id), Reply::json(404, kNotFound));
}

// Returns the first header with this name, matched without case, with continuation lines (starting
// with space or tab) appended as they are and one leading space dropped. An absent header and an
// empty one both give ""; has_header tells them apart.
std::string MimeEntity::header(std::string_view name) const {
  for (std::size_t i = 0; i < header_lines.size(); ++i) {
    const std::string& line = header_lines[i];
    const auto colon = line.find(':');
    if (colon == std::string::npos || !equal_ignoring_case(std::string_view(line).substr(0, colon), name)) continue;
    std::string value = line.substr(colon + 1);
    for (std::size_t k = i + 1; k < header_lines.size() && (header_lines[k].starts_with(' ') || header_lines[k].starts_with('\t')); ++k) {
      value += header_lines[k];
    }
    if (value.starts_with(' ')) value.erase(0, 1);
    return value;
  }
  return {};
}

bool MimeEntity::has_header(std::string_view name) const {
  for (const std::string& line : header_lines) {
    const auto colon = line.find(':');
    if (colon != std::string::npos && equal_ignoring_case(std::string_view(line).substr(0, colon), name)) return true;
  }
  return false;
}

MimeEntity parse_mime(std::string_view text) {
  MimeEntity entity;
  // Headers end at the first blank line; with none, the whole text is headers and the body is
  // empty.
  const auto blank = text.find("\r\n\r\n");
  const std::string_view head = text.substr(0, blank);
  entity.body = blank == std::string_view::npos ? std::string() : std::string(text.substr(blank + 4));
  // The loop runs at least once, so empty text gives one empty header line; the last line is
  // whatever follows the final CR LF.
  for (std::size_t start = 0; start <= head.size();) {
    const auto end = head.find("\r\n", start);
    entity.header_lines.emplace_back(head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  const std::string boundary = boundary_of(entity.header("Content-Type"));
  // Only a Content-Type with a boundary makes the entity multipart, and each part is parsed in
  // turn, so nesting can go to any depth.
  if (!boundary.empty()) entity.parts = split_parts(entity.body, boundary);
  return entity;
}

std::optional<SentMessage> sent_message(const RecordedRequest& request) {
  SentMessage sent;
  const std::string content_type = request.header("Content-Type");
  // A multipart upload is wrapped in a synthetic header line so parse_mime can split it; it must
  // hold exactly two parts, the JSON metadata and then the message text.
  if (content_type.starts_with("multipart/related")) {
    const MimeEntity upload = parse_mime("Content-Type: " + content_type + "\r\n\r\n" + request.body);
    if (upload.parts.size() != 2) return std::nullopt;
    sent.request = json::parse(upload.parts[0].body, nullptr, false);
    sent.text = upload.parts[1].body;
  } else {
    // A plain send is JSON with raw at the top level or under message; the nested one wins when
    // both exist. A non-JSON body parses to a discarded value that fails the is_object checks.
    sent.request = json::parse(request.body, nullptr, false);
    const json* raw = nullptr;
    if (sent.request.is_object() && sent.request.contains("raw")) raw = &sent.request["raw"];
    if (sent.request.is_object() && sent.request.contains("message") && sent.request["message"].contains("raw")) {
      raw = &sent.request["message"]["raw"];
    }
    if (raw == nullptr || !raw->is_string()) return std::nullopt;
    auto text = vexa::base64::decode(raw->get<std::string>(), vexa::base64::Alphabet::Url);
    if (!text) return std::nullopt;
    sent.text = std::move(*text);
  }
  // The message text itself fills the MimeEntity base of the result, so tests read its headers and
  // parts straight off it.
  static_cast<MimeEntity&>(sent) = parse_mime(sent.text);
  return sent;
}

// Line breaks inside a base64 body are removed before decoding; a failed decode gives the marker
// "<not base64>" rather than throwing.
std::string decoded_part(const MimeEntity& part) {
  std::string symbols;
  for (char c : part.body) {
    if (c != '\r' && c != '\n') symbols += c;
  }
  return vexa::base64::decode(symbols, vexa::base64::Alphabet::Standard).value_or("<not base64>");
}

// Only B-encoded UTF-8 words with that exact prefix case are decoded; the prefix is 10 characters.
// E.g. "a =?UTF-8?B?X?= =?UTF-8?B?Y?= b" gives "a ", then X and Y decoded with no space between
// them, then " b". An unterminated word and everything after it is kept literally.
std::string decode_words(std::string_view value) {
  std::string out;
  bool after_word = false;
  while (!value.empty()) {
    const auto start = value.find("=?UTF-8?B?");
    const auto end = start == std::string_view::npos ? start : value.find("?=", start + 10);
    if (end == std::string_view::npos) {
      out += value;
      break;
    }
    std::string_view between = value.substr(0, start);
    // White space between two encoded words is folding, not text.
    if (!(after_word && between.find_first_not_of(" \t\r\n") == std::string_view::npos)) out += between;
    out += vexa::base64::decode(value.substr(start + 10, end - start - 10), vexa::base64::Alphabet::Standard)
               .value_or("<not base64>");
    value.remove_prefix(end + 2);
    after_word = true;
  }
  return out;
}

}  // namespace vexa::fake::gmail
