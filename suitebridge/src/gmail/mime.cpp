#include "gmail/mime.hpp"

#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "gmail/view.hpp"
#include "google/reply.hpp"
#include "vexa/base64.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::gmail {

namespace {

using nlohmann::json;

constexpr std::string_view kCrLf = "\r\n";
// A line that holds encoded words stays within this many characters.
constexpr std::size_t kFoldedLineLength = 76;
// Attachment data is written in base64 lines of this many characters.
constexpr std::size_t kBase64LineLength = 76;
constexpr std::string_view kPlainContentType = "Content-Type: text/plain; charset=\"UTF-8\"\r\n";
constexpr std::string_view kHtmlContentType = "Content-Type: text/html; charset=\"UTF-8\"\r\n";

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Whether a text has to be written as encoded words: it holds bytes outside ASCII, or "=?", which a
// reader would otherwise take for the start of an encoded word.
bool needs_encoding(std::string_view text) { return !is_ascii(text) || text.find("=?") != std::string_view::npos; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A header line "<name>:" followed by the tokens, each after one blank; before a token that would take
// the line past 76 characters the line is folded (CR LF and the blank).
std::string folded_header(std::string_view name, const std::vector<std::string>& tokens) {
  std::string out(name);
  out += ':';
  std::size_t line_length = out.size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0 && line_length + 1 + tokens[i].size() > kFoldedLineLength) {
      out += kCrLf;
      line_length = 0;
    }
    out += ' ';
    out += tokens[i];
    line_length += 1 + tokens[i].size();
  }
  out += kCrLf;
  return out;
}

// The mailboxes of an address list: split at commas outside quoted strings and angle brackets.
std::vector<std::string_view> split_addresses(std::string_view list) {
  std::vector<std::string_view> out;
  bool quoted = false;
  bool escaped = false;
  int angle = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (escaped) {
      escaped = false;
    } else if (quoted) {
      if (c == '\\') escaped = true;
      if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '<') {
      ++angle;
    } else if (c == '>' && angle > 0) {
      --angle;
    } else if (c == ',' && angle == 0) {
      out.push_back(list.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(list.substr(start));
  return out;
}

struct Mailbox {
  std::string display_name;  // unquoted; empty when the mailbox has none
  std::string_view address;  // "<...>", or the whole mailbox when it has no display name
};

// "Name <address>" or "\"Name\" <address>" split into its display name and address.
Mailbox read_mailbox(std::string_view mailbox) {
  mailbox = trim_blanks(mailbox);
  if (!mailbox.ends_with('>')) return {"", mailbox};
  std::size_t open = std::string_view::npos;
  bool quoted = false;
  for (std::size_t i = 0; i < mailbox.size(); ++i) {
    if (quoted && mailbox[i] == '\\') {
      ++i;
    } else if (mailbox[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && mailbox[i] == '<') {
      open = i;
    }
  }
  if (open == std::string_view::npos) return {"", mailbox};
  std::string_view name = trim_blanks(mailbox.substr(0, open));
  std::string unquoted;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    name = name.substr(1, name.size() - 2);
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '\\' && i + 1 < name.size()) ++i;
      unquoted += name[i];
    }
  } else {
    unquoted = name;
  }
  return {std::move(unquoted), mailbox.substr(open)};
}

// An address header: as given when no display name needs encoding; else each such name as encoded words
// before its address, folded.
std::string address_header(std::string_view name, std::string_view list) {
  const std::vector<std::string_view> mailboxes = split_addresses(list);
  bool any_encoded = false;
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < mailboxes.size(); ++i) {
    const std::string_view raw = trim_blanks(mailboxes[i]);
    if (raw.empty()) continue;
    const Mailbox mailbox = read_mailbox(raw);
    const std::string comma = i + 1 < mailboxes.size() ? "," : "";
    if (mailbox.display_name.empty() || !needs_encoding(mailbox.display_name)) {
      tokens.push_back(std::string(raw) + comma);
      continue;
    }
    any_encoded = true;
    for (std::string& word : encoded_words(mailbox.display_name)) tokens.push_back(std::move(word));
    tokens.push_back(std::string(mailbox.address) + comma);
  }
  if (!any_encoded) return fmt::format("{}: {}\r\n", name, list);
  // A trailing comma of a list whose last mailbox was empty would end the header; drop it.
  if (!tokens.empty() && tokens.back().ends_with(',')) tokens.back().pop_back();
  return folded_header(name, tokens);
}

// The From line: "From: me" without a sender of the caller's, else the sender as an address header.
vexa::Result<std::string> from_header(std::optional<std::string_view> from) {
  const std::string_view sender = from ? trim_blanks(*from) : std::string_view();
  if (sender.empty() || sender == "me") return std::string("From: me\r\n");
  if (strip_line_breaks(sender) != sender) {
    return vexa::fail("from_email must be one address on one line: it holds a line break or another control character");
  }
  return address_header("From", sender);
}

std::string subject_header(std::string_view subject) {
  if (!needs_encoding(subject)) return fmt::format("Subject: {}\r\n", subject);
  return folded_header("Subject", encoded_words(subject));
}

std::string joined_entries(std::span<const std::string> entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ", ";
    out += strip_line_breaks(entries[i]);
  }
  return out;
}

// RFC 2045 token characters: printable ASCII but blank and the tspecials.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool is_media_type(std::string_view text) {
  const std::size_t slash = text.find('/');
  return slash != std::string_view::npos && is_token(text.substr(0, slash)) && is_token(text.substr(slash + 1));
}

// A parameter of a part header: name="value" with quote and backslash escaped, or, for a value outside
// ASCII, name*=UTF-8''value with the value percent-encoded (RFC 2231).
std::string parameter(std::string_view name, std::string_view value) {
  if (is_ascii(value)) {
    std::string out = fmt::format("{}=\"", name);
    for (char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + '"';
  }
  std::string out = fmt::format("{}*=UTF-8''", name);
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                       std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
    if (plain) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", b);
    }
  }
  return out;
}

struct Attachment {
  std::string filename;
  std::string mime_type;
  std::string bytes;
};

// Base64 or base64url, line breaks and blanks between the symbols allowed.
std::optional<std::string> decode_any_base64(std::string_view data) {
  std::string symbols;
  symbols.reserve(data.size());
  for (char c : data) {
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') symbols += c;
  }
  if (auto bytes = vexa::base64::decode(symbols, vexa::base64::Alphabet::Standard)) return bytes;
  return vexa::base64::decode(symbols, vexa::base64::Alphabet::Url);
}

vexa::Result<std::vector<Attachment>> read_attachments(std::span<const json> elements) {
  std::vector<Attachment> out;
  std::size_t total = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const json& element = elements[i];
    Attachment a;
    a.filename = strip_line_breaks(google::text_member(element, "filename").value_or("attachment"));
    a.mime_type = google::text_member(element, "mime_type").value_or("application/octet-stream");
    const std::string named = fmt::format("Attachment {} ({})", i + 1, vexa::text::debug_quoted(a.filename));
    if (!is_media_type(a.mime_type)) {
      return vexa::fail(fmt::format("{}: mime_type {} is not a media type of the form type/subtype", named,
                                    vexa::text::debug_quoted(a.mime_type)));
    }
    const json* data = google::member(element, "data");
    if (data != nullptr && data->is_string()) {
      auto bytes = decode_any_base64(data->get_ref<const std::string&>());
      if (!bytes) return vexa::fail(fmt::format("{}: data is not base64 or base64url", named));
      a.bytes = std::move(*bytes);
    }
    total += a.bytes.size();
    if (total > kMaxAttachmentBytes) {
      return vexa::fail(fmt::format("The attachments hold more than {} bytes (25 MB), the most Gmail accepts in one "
                                    "message. Send large files as Drive links instead.",
                                    kMaxAttachmentBytes));
    }
    out.push_back(std::move(a));
  }
  return out;
}

std::uint64_t nanoseconds_since_epoch(std::chrono::system_clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

// "boundary_" and the clock reading in nanoseconds, counted up while it would be ambiguous: found in
// one of the texts written under it, or inside (or around) the other boundary of the message.
std::string make_boundary(std::uint64_t reading, std::span<const std::string_view> texts, std::string_view other = {}) {
  while (true) {
    std::string boundary = "boundary_" + std::to_string(reading);
    bool clear = other.empty() || (other.find(boundary) == std::string_view::npos &&
                                   boundary.find(other) == std::string::npos);
    for (std::size_t i = 0; clear && i < texts.size(); ++i) clear = texts[i].find(boundary) == std::string_view::npos;
    if (clear) return boundary;
    ++reading;
  }
}

void append_alternative(std::string& out, std::string_view boundary, std::string_view plain, std::string_view html) {
  out += fmt::format("--{}\r\n", boundary);
  out += kPlainContentType;
  out += kCrLf;
  out += plain;
  out += kCrLf;
  out += fmt::format("--{}\r\n", boundary);
  out += kHtmlContentType;
  out += kCrLf;
  out += html;
  out += kCrLf;
  out += fmt::format("--{}--\r\n", boundary);
}

void append_attachment(std::string& out, std::string_view boundary, const Attachment& a) {
  out += fmt::format("--{}\r\n", boundary);
  out += fmt::format("Content-Type: {}; {}\r\n", a.mime_type, parameter("name", a.filename));
  out += "Content-Transfer-Encoding: base64\r\n";
  out += fmt::format("Content-Disposition: attachment; {}\r\n\r\n", parameter("filename", a.filename));
  out += vexa::base64::encode_lines(a.bytes, kBase64LineLength);
  out += kCrLf;
}

}  // namespace

std::string strip_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) out += c;
  }
  return out;
}

std::string reply_subject(std::string_view subject) {
  const std::string lowered = vexa::text::to_lower(subject);
  if (lowered.starts_with("re:")) return std::string(subject);
  return "Re: " + std::string(subject);
}

std::vector<std::string> encoded_words(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    std::string_view piece = vexa::utf8_prefix(text, kEncodedWordBytes);
    if (piece.empty()) piece = text.substr(0, 1);  // not reached for UTF-8: no character is that long
    words.push_back("=?UTF-8?B?" + vexa::base64::encode(piece) + "?=");
    text.remove_prefix(piece.size());
  }
  return words;
}

vexa::Result<std::string> build_message(const MailContent& mail, const TimeSource& now) {
  auto attachments = read_attachments(mail.attachments);
  if (!attachments) return vexa::fail(attachments.error());

  // Room for the whole text at once: the texts, the attachments as base64 lines, and the headers.
  std::size_t size = 4096 + mail.body.size() * 2 + mail.subject.size() * 2 + mail.to.size() * 2;
  for (const Attachment& a : *attachments) size += 512 + a.bytes.size() / 57 * 78 + 80;
  std::string out;
  out.reserve(size);
  out += "MIME-Version: 1.0\r\n";
  auto from = from_header(mail.from);
  if (!from) return vexa::fail(from.error());
  out += *from;
  out += address_header("To", strip_line_breaks(mail.to));
  if (!mail.cc.empty()) out += address_header("Cc", joined_entries(mail.cc));
  if (!mail.bcc.empty()) out += address_header("Bcc", joined_entries(mail.bcc));
  out += subject_header(strip_line_breaks(mail.subject));
  for (const auto& [name, value] : {std::pair{"In-Reply-To", mail.in_reply_to}, {"References", mail.references}}) {
    const std::string line = value ? strip_line_breaks(*value) : std::string();
    if (!line.empty()) out += fmt::format("{}: {}\r\n", name, line);
  }

  if (attachments->empty() && !mail.html) {
    out += kPlainContentType;
    out += kCrLf;
    out += mail.body;
    return out;
  }
  const std::string plain = mail.html ? html_to_text(mail.body) : std::string();
  const std::string_view texts[] = {mail.body, plain};
  if (attachments->empty()) {
    const std::string alternative = make_boundary(nanoseconds_since_epoch(now()), texts);
    out += fmt::format("Content-Type: multipart/alternative; boundary=\"{}\"\r\n\r\n", alternative);
    append_alternative(out, alternative, plain, mail.body);
    return out;
  }

  const std::string mixed = make_boundary(nanoseconds_since_epoch(now()), texts);
  out += fmt::format("Content-Type: multipart/mixed; boundary=\"{}\"\r\n\r\n--{}\r\n", mixed, mixed);
  if (mail.html) {
    const std::string alternative = make_boundary(nanoseconds_since_epoch(now()), texts, mixed);
    out += fmt::format("Content-Type: multipart/alternative; boundary=\"{}\"\r\n\r\n", alternative);
    append_alternative(out, alternative, plain, mail.body);
  } else {
    out += kPlainContentType;
    out += kCrLf;
    out += mail.body;
    out += kCrLf;
  }
  for (const Attachment& a : *attachments) append_attachment(out, mixed, a);
  out += fmt::format("--{}--\r\n", mixed);
  return out;
}

vexa::Result<std::string> build_mime(const MailContent& mail, const TimeSource& now) {
  auto message = build_message(mail, now);
  if (!message) return vexa::fail(message.error());
  return vexa::base64::encode(*message, vexa::base64::Alphabet::Url, vexa::base64::Padding::None);
}

}  // namespace suitebridge::gmail
