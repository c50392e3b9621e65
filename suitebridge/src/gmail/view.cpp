#include "gmail/view.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "gmail/common.hpp"
#include "google/reply.hpp"
#include "vexa/base64.hpp"
#include "vexa/http.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::gmail {

namespace {

using nlohmann::json;

// The phrases that make a plain part a mere pointer to its HTML part (compared in lower case).
constexpr std::string_view kPointerPhrases[] = {"your client does not support html", "view this email in your browser",
                                                "open this email in your browser"};

constexpr std::string_view kHtmlType = "text/html";
constexpr std::string_view kPlainType = "text/plain";

std::string text_of(const json& value, std::string_view name) { return google::text_member(value, name).value_or(""); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Every occurrence of `from` in `text` replaced by `to`, in one pass from the left.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  while (at != std::string::npos) {
    out.append(text, done, at - done);
    out += to;
    done = at + from.size();
    at = text.find(from, done);
  }
  out.append(text, done, std::string::npos);
  text = std::move(out);
}

// Script and style blocks dropped: from "<script" (or "<style", any case, whatever follows the word)
// through the first "</script>" ("</style>") after it, or to the end when it never closes.
std::string drop_script_and_style(std::string_view html) {
  const std::string lowered = ascii_lowered(html);  // same byte offsets as `html`
  std::string out;
  out.reserve(html.size());
  std::size_t done = 0;
  std::size_t at = lowered.find('<');
  while (at != std::string::npos) {
    std::string_view closing;
    const std::string_view rest = std::string_view(lowered).substr(at + 1);
    if (rest.starts_with("script")) {
      closing = "</script>";
    } else if (rest.starts_with("style")) {
      closing = "</style>";
    }
    if (closing.empty()) {
      at = lowered.find('<', at + 1);
      continue;
    }
    out.append(html.substr(done, at - done));
    const std::size_t end = lowered.find(closing, at);
    if (end == std::string::npos) return out;
    done = end + closing.size();
    at = lowered.find('<', done);
  }
  out.append(html.substr(done));
  return out;
}

// Tags stripped: "<" opens a tag and is dropped with everything up to its ">", which becomes one blank;
// a ">" outside a tag becomes a blank too; a tag that never closes drops the rest.
std::string strip_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_tag = false;
  for (char c : text) {
    if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
      out += ' ';
    } else if (!in_tag) {
      out += c;
    }
  }
  return out;
}

// The plain and HTML texts of a message: the first non-empty one of each type, breadth first.
struct TextParts {
  std::string plain;
  std::string html;

  // Gives the part's decoded body data to the slot of its type, when that slot is still empty.
  void take(const json& part) {
    const json* body = google::member(part, "body");
    const std::string data = body != nullptr ? text_of(*body, "data") : std::string();
    if (data.empty()) return;
    const std::string mime_type = text_of(part, "mimeType");
    std::string decoded = decode_body_data(data);
    if (mime_type == kHtmlType && html.empty()) {
      html = std::move(decoded);
    } else if (mime_type == kPlainType && plain.empty()) {
      plain = std::move(decoded);
    }
  }
};

TextParts find_text_parts(const json& payload) {
  TextParts texts;
  std::deque<const json*> queue;
  const json* parts = google::member(payload, "parts");
  if (parts != nullptr && parts->is_array()) {
    for (const json& part : *parts) queue.push_back(&part);
  } else {
    queue.push_back(&payload);
  }
  while (!queue.empty()) {
    const json& part = *queue.front();
    queue.pop_front();
    if (!part.is_object()) continue;
    texts.take(part);
    const json* inner = google::member(part, "parts");
    if (text_of(part, "mimeType").starts_with("multipart/") && inner != nullptr && inner->is_array()) {
      for (const json& p : *inner) queue.push_back(&p);
    }
  }
  // A payload with parts may carry body data of its own as well.
  if (payload.is_object()) texts.take(payload);
  return texts;
}

// Whether a plain text can stand as the body beside an HTML part: not empty, no HTML comment, and not a
// mere "view this in your browser" pointer.
bool plain_is_readable(std::string_view plain) {
  if (vexa::text::trim_white_space(plain).empty()) return false;
  if (plain.find("<!--") != std::string_view::npos) return false;
  const std::string words = vexa::text::to_lower(vexa::text::collapse_white_space(plain));
  for (std::string_view phrase : kPointerPhrases) {
    if (words.find(phrase) != std::string::npos) return false;
  }
  return true;
}

std::string choose_body(const TextParts& texts) {
  const std::string converted =
      texts.html.empty() ? std::string() : std::string(vexa::text::trim_white_space(html_to_text(texts.html)));
  const bool has_plain = !vexa::text::trim_white_space(texts.plain).empty();
  if (!converted.empty()) return plain_is_readable(texts.plain) ? texts.plain : truncate_body(converted);
  if (has_plain) return texts.plain;
  return std::string(kNoReadableContent);
}

std::string preview(std::string_view body) {
  if (body.size() <= kPreviewBytes) return std::string(body);
  std::string out(vexa::utf8_prefix(body, kPreviewBytes));
  out += kPreviewSuffix;
  return out;
}

// The link to the message in the Gmail web client. The id is written as a path segment would be
// (Gmail's ids are letters and digits and stay as they are).
std::string web_link(std::string_view gmail_web, std::string_view id) {
  std::string link(gmail_web);
  link += "/mail/u/0/#all/";
  auto encoded = vexa::http::encode_path_segment(id);
  link += encoded ? std::string_view(*encoded) : id;
  return link;
}

}  // namespace

std::string header_value(const json& headers, std::string_view name) {
  if (!headers.is_array()) return {};
  for (const json& header : headers) {
    const json* header_name = google::member(header, "name");
    if (header_name == nullptr || !header_name->is_string()) continue;
    if (equal_ignoring_ascii_case(header_name->get_ref<const std::string&>(), name)) return text_of(header, "value");
  }
  return {};
}

std::string decode_body_data(std::string_view data) {
  auto bytes = vexa::base64::decode(data, vexa::base64::Alphabet::Url);
  if (!bytes || !vexa::is_valid_utf8(*bytes)) return {};
  return std::move(*bytes);
}

std::string html_to_text(std::string_view html) {
  std::string text = strip_tags(drop_script_and_style(html));
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"},
  };
  for (const auto& [entity, character] : kEntities) replace_all(text, entity, character);
  return vexa::text::collapse_white_space(text);
}

void collect_attachments(const json& part, json& list) {
  // Depth first with an explicit stack, children pushed in reverse so they come out in order.
  std::vector<const json*> stack{&part};
  while (!stack.empty()) {
    const json& p = *stack.back();
    stack.pop_back();
    if (!p.is_object()) continue;
    const json* body = google::member(p, "body");
    const std::string filename = text_of(p, "filename");
    const std::string attachment_id = body != nullptr ? text_of(*body, "attachmentId") : std::string();
    if (!filename.empty() && !attachment_id.empty()) {
      const json* mime_type = google::member(p, "mimeType");
      list.push_back({{"attachmentId", attachment_id},
                      {"filename", filename},
                      {"mimeType", mime_type != nullptr && mime_type->is_string() ? *mime_type : json("application/octet-stream")},
                      {"size", non_negative(google::member(*body, "size")).value_or(0)}});
    }
    const json* parts = google::member(p, "parts");
    if (parts == nullptr || !parts->is_array()) continue;
    for (auto it = parts->rbegin(); it != parts->rend(); ++it) stack.push_back(&*it);
  }
}

std::string truncate_body(std::string_view text) {
  if (text.size() <= kBodyCap) return std::string(text);
  std::string out(vexa::utf8_prefix(text, kBodyCap));
  out += kTruncationMarker;
  return out;
}

json format_message(const json& message, std::string_view gmail_web) {
  static const json kNoPayload = json::object();
  const json* payload_member = google::member(message, "payload");
  const json& payload = payload_member != nullptr ? *payload_member : kNoPayload;
  const json* headers_member = google::member(payload, "headers");
  const json& headers = headers_member != nullptr ? *headers_member : kNoPayload;
  const std::string subject = header_value(headers, "Subject");
  const std::string from = header_value(headers, "From");
  const std::string to = header_value(headers, "To");
  const std::string cc = header_value(headers, "Cc");
  const std::string date = header_value(headers, "Date");

  TextParts texts = find_text_parts(payload);
  if (texts.plain.size() > kBodyCap) texts.plain = truncate_body(texts.plain);
  if (texts.html.size() > kBodyCap) texts.html = truncate_body(texts.html);
  json attachments = json::array();
  collect_attachments(payload, attachments);
  std::string body = choose_body(texts);

  std::string summary = "From: " + from + " | To: " + to + " | Date: " + date;
  if (!cc.empty()) summary += "\nCC: " + cc;
  summary += "\nSubject: " + subject + "\n---\n" + preview(body);

  const std::string id = text_of(message, "id");
  json view = {{"summary", std::move(summary)},
               {"id", id},
               {"threadId", text_of(message, "threadId")},
               {"labelIds", google::copied_member(message, "labelIds", json::array())},
               {"snippet", text_of(message, "snippet")},
               {"subject", subject},
               {"from", from},
               {"to", to},
               {"date", date},
               {"body", std::move(body)},
               {"gmail_url", web_link(gmail_web, id)}};
  static constexpr std::pair<const char*, const char*> kOptionalHeaders[] = {
      {"cc", "Cc"},
      {"messageId", "Message-ID"},
      {"inReplyTo", "In-Reply-To"},
      {"references", "References"},
      {"listUnsubscribe", "List-Unsubscribe"},
      {"precedence", "Precedence"},
      {"listId", "List-Id"},
  };
  for (const auto& [key, name] : kOptionalHeaders) {
    std::string value = header_value(headers, name);
    if (!value.empty()) view[key] = std::move(value);
  }
  if (!texts.html.empty()) view["htmlBody"] = std::move(texts.html);
  if (!attachments.empty()) view["attachments"] = std::move(attachments);
  return view;
}

}  // namespace suitebridge::gmail
