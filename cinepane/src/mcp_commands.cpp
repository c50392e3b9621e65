/*
 * Turns the text of a command file into an McpCommand and carries the command out.
 * parse_mcp_command runs a Reader over the whole text. parse_command accepts either an object
 * whose "type" member names the command or an array whose first element does, keeps the rest as
 * Content, then lets decode_body check the command's own members. Every problem is thrown as a
 * JsonFailure and turned into the returned error text. poll_command_file, throttled by the
 * CommandFile's interval, reads the file, parses it, deletes or remembers it, and then applies the
 * command.
 */
#include "mcp_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "player_input.hpp"
#include "text_format.hpp"
#include "vexa/log.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace cinepane {

namespace {

// ---------------------------------------------------------------------------------------------
// A streaming JSON reader that reports problems the way the command file's writers know them:
// the reader's standard messages with " at line L column C" (column = bytes since the last line
// feed, up to and including the byte in question). Errors found after the value has been read
// (the body of a command) carry no position.

struct JsonFailure {
  // The finished message, including its position when it has one.
  std::string text;
};

// A parsed JSON value, kept only as far as a command needs it.
struct Content {
  // U64 holds non-negative integers and I64 negative ones. F64 holds anything with a fraction or
  // exponent, plus integers that fit neither; only the member matching kind is meaningful.
  enum class Kind { Null, Bool, U64, I64, F64, String, Seq, Map };
  // One member of a map. Declared here and defined below, since a std::pair may not hold the
  // incomplete Content (a vector may).
  struct Member;
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  double f64 = 0;
  std::string string;
  std::vector<Content> seq;
  // Members stay in document order and duplicate keys are all kept; decode_body looks for
  // duplicates itself.
  std::vector<Member> map;
};

struct Content::Member {
  std::string key;
  Content value;
};

// How a value is named in "invalid type" messages.
std::string unexpected(const Content& c) {
  // Numbers and strings are shown with their value, sequences and maps only by their kind.
  switch (c.kind) {
    case Content::Kind::Null:
      return "null";
    case Content::Kind::Bool:
      return c.boolean ? "boolean `true`" : "boolean `false`";
    case Content::Kind::U64:
      return "integer `" + std::to_string(c.u64) + "`";
    case Content::Kind::I64:
      return "integer `" + std::to_string(c.i64) + "`";
    case Content::Kind::F64:
      return "floating point `" + format_json_float(c.f64) + "`";
    case Content::Kind::String:
      return "string " + vexa::text::debug_quoted(c.string);
    case Content::Kind::Seq:
      return "sequence";
    case Content::Kind::Map:
      return "map";
  }
  return "value";
}

constexpr const char* kVariantList = "one of `play`, `pause`, `resume`, `toggle_pause`, `stop`";
// enter_nesting counts down from this value and fails on reaching zero, so the 128th nested array
// or object is refused and 127 levels are the most accepted.
constexpr int kMaxDepth = 128;

class Reader {
 public:
  // The Reader only views the text, which must outlive it.
  explicit Reader(std::string_view text) : s_(text) {}

  McpCommand parse_command();

 private:
  std::string position_text(std::size_t index) const {
    std::size_t line = 1, column = 0;
    for (std::size_t k = 0; k < index; ++k) {
      if (s_[k] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
  }
  // Positioned after the bytes consumed so far.
  JsonFailure error(std::string_view code) const { return {std::string(code) + position_text(i_)}; }
  // Positioned on the byte that was looked at but not consumed.
  JsonFailure peek_error(std::string_view code) const {
    // One past the peeked byte, capped at the end of the text, so a peek at the end gives the same
    // position as error().
    return {std::string(code) + position_text(std::min(i_ + 1, s_.size()))};
  }

  bool at_end() const { return i_ >= s_.size(); }
  std::optional<char> peek() const { return at_end() ? std::nullopt : std::optional<char>(s_[i_]); }
  void eat() { ++i_; }
  std::optional<char> next_char() { return at_end() ? std::nullopt : std::optional<char>(s_[i_++]); }
  bool peek_is_digit() const { return !at_end() && s_[i_] >= '0' && s_[i_] <= '9'; }

  // Skips JSON's four whitespace bytes and returns the next byte without consuming it, or nothing
  // at the end.
  std::optional<char> skip_whitespace() {
    while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
    return peek();
  }

  void enter_nesting() {
    if (--depth_ == 0) throw peek_error("recursion limit exceeded");
  }
  void leave_nesting() { ++depth_; }

  // Matches the rest of a literal after its first byte. A short text gives an EOF error and a
  // wrong byte gives "expected ident", both positioned after the byte read.
  void parse_ident(std::string_view rest) {
    for (char expected : rest) {
      auto c = next_char();
      if (!c) throw error("EOF while parsing a value");
      if (*c != expected) throw error("expected ident");
    }
  }

  Content parse_number(bool positive);
  std::string parse_string_body();
  void parse_escape(std::string& out);
  std::uint16_t decode_hex_escape();
  Content parse_content();
  void parse_object_colon();
  bool has_next_element(bool& first);
  // Reads a map key when one follows; false at the closing brace.
  bool next_key(bool& first, std::string& key);
  void end_seq();
  void end_map();
  McpCommand::Kind parse_tag();
  [[noreturn]] void throw_invalid_type(std::string_view expected);

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = kMaxDepth;
};

Content Reader::parse_number(bool positive) {
  // parse_content has already consumed a negative number's '-', so the text starts one byte
  // earlier to include it.
  const std::size_t start = positive ? i_ : i_ - 1;
  auto first = next_char();
  if (!first) throw error("EOF while parsing a value");
  // A leading zero may not be followed by another digit: "01" is refused on its second byte.
  if (*first == '0') {
    if (peek_is_digit()) throw peek_error("invalid number");
  } else if (*first >= '1' && *first <= '9') {
    while (peek_is_digit()) eat();
  } else {
    throw error("invalid number");
  }
  bool is_float = false;
  if (peek() == '.') {
    eat();
    is_float = true;
    // "1." fails: with an EOF error at the end of the text, otherwise as an invalid number.
    if (!peek_is_digit()) throw peek_error(at_end() ? "EOF while parsing a value" : "invalid number");
    while (peek_is_digit()) eat();
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    is_float = true;
    if (peek() == '+' || peek() == '-') eat();
    auto c = next_char();
    if (!c) throw error("EOF while parsing a value");
    // The exponent needs at least one digit after its optional sign.
    if (*c < '0' || *c > '9') throw error("invalid number");
    while (peek_is_digit()) eat();
  }
  const std::string text(s_.substr(start, i_ - start));
  Content c;
  if (!is_float) {
    errno = 0;
    const char* digits = text.c_str() + (positive ? 0 : 1);
    const unsigned long long magnitude = std::strtoull(digits, nullptr, 10);
    // A positive integer beyond the 64-bit unsigned range sets ERANGE and falls through to F64, so
    // "18446744073709551616" becomes a double.
    if (errno != ERANGE) {
      if (positive) {
        c.kind = Content::Kind::U64;
        c.u64 = magnitude;
        return c;
      }
      // Negative magnitudes up to 2^63 fit in int64. 2^63 itself maps straight to the minimum,
      // because negating it as int64 would overflow, so "-9223372036854775808" becomes the int64
      // minimum. "-0" and larger magnitudes fall through to F64.
      if (magnitude != 0 && magnitude <= (1ull << 63)) {
        c.kind = Content::Kind::I64;
        c.i64 = magnitude == (1ull << 63) ? std::numeric_limits<std::int64_t>::min()
                                          : -static_cast<std::int64_t>(magnitude);
        return c;
      }
    }
  }
  c.kind = Content::Kind::F64;
  c.f64 = std::strtod(text.c_str(), nullptr);
  // A number that overflows a double, such as "1e400", is refused rather than kept as infinity.
  if (c.f64 == std::numeric_limits<double>::infinity() || c.f64 == -std::numeric_limits<double>::infinity()) {
    throw error("number out of range");
  }
  return c;
}

std::uint16_t Reader::decode_hex_escape() {
  // With fewer than four bytes left, the position moves to the end so that the EOF error points
  // there.
  if (s_.size() - i_ < 4) {
    i_ = s_.size();
    throw error("EOF while parsing a string");
  }
  std::uint16_t value = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    const char h = s_[i_ + static_cast<std::size_t>(k)];
    value = static_cast<std::uint16_t>(value << 4);
    if (h >= '0' && h <= '9') {
      value = static_cast<std::uint16_t>(value | (h - '0'));
    } else if (h >= 'a' && h <= 'f') {
      value = static_cast<std::uint16_t>(value | (h - 'a' + 10));
    } else if (h >= 'A' && h <= 'F') {
      value = static_cast<std::uint16_t>(value | (h - 'A' + 10));
    } else {
      ok = false;
    }
  }
  // All four bytes are consumed before a bad digit is reported, so the error is positioned after
  // the escape.
  i_ += 4;
  if (!ok) throw error("invalid escape");
  return value;
}

// Encodes a code point as UTF-8 in one to four bytes; for example, 0xE9 becomes 0xC3 0xA9.
// parse_escape passes at most 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

void Reader::parse_escape(std::string& out) {
  auto c = next_char();
  if (!c) throw error("EOF while parsing a string");
  switch (*c) {
    case '"':
      out += '"';
      return;
    case '\\':
      out += '\\';
      return;
    case '/':
      out += '/';
      return;
    case 'b':
      out += '\b';
      return;
    case 'f':
      out += '\f';
      return;
    case 'n':
      out += '\n';
      return;
    case 'r':
      out += '\r';
      return;
    case 't':
      out += '\t';
      return;
    case 'u':
      break;
    default:
      throw error("invalid escape");
  }
  const std::uint16_t first = decode_hex_escape();
  // A low surrogate cannot start an escape.
  if (first >= 0xDC00 && first <= 0xDFFF) throw error("lone leading surrogate in hex escape");
  // Anything outside the high-surrogate range is already a complete code point.
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return;
  }
  for (char expected : {'\\', 'u'}) {
    auto next = next_char();
    if (!next) throw error("EOF while parsing a string");
    if (*next != expected) throw error("unexpected end of hex escape");
  }
  const std::uint16_t second = decode_hex_escape();
  if (second < 0xDC00 || second > 0xDFFF) throw error("lone leading surrogate in hex escape");
  append_utf8(out, 0x10000u + ((static_cast<std::uint32_t>(first) - 0xD800u) << 10) + (second - 0xDC00u));
}

// Called after the opening quote; returns at the closing quote with escapes decoded. Bytes of 0x80
// and above are copied as they are, since poll_command_file checks UTF-8 before parsing.
std::string Reader::parse_string_body() {
  std::string out;
  while (true) {
    if (at_end()) throw error("EOF while parsing a string");
    const char c = s_[i_++];
    if (c == '"') return out;
    if (c == '\\') {
      parse_escape(out);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Raw bytes below 0x20 must be escaped inside a string.
      throw error("control character (\\u0000-\\u001F) found while parsing a string");
    } else {
      out += c;
    }
  }
}

void Reader::parse_object_colon() {
  auto p = skip_whitespace();
  if (!p) throw peek_error("EOF while parsing an object");
  if (*p != ':') throw peek_error("expected `:`");
  eat();
}

// The first element needs no comma; each later one needs one, and a comma followed by ']' is a
// trailing comma. The ']' is left unconsumed for end_seq.
bool Reader::has_next_element(bool& first) {
  auto p = skip_whitespace();
  if (!p) throw peek_error("EOF while parsing a list");
  if (*p == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (*p != ',') throw peek_error("expected `,` or `]`");
  eat();
  p = skip_whitespace();
  if (!p) throw peek_error("EOF while parsing a value");
  if (*p == ']') throw peek_error("trailing comma");
  return true;
}

// Objects follow the same comma rule. The key must be a string and is read here, leaving the
// reader before its colon.
bool Reader::next_key(bool& first, std::string& key) {
  auto p = skip_whitespace();
  if (!p) throw peek_error("EOF while parsing an object");
  if (*p == '}') return false;
  if (*p == ',' && !first) {
    eat();
    p = skip_whitespace();
  } else if (first) {
    first = false;
  } else {
    throw peek_error("expected `,` or `}`");
  }
  if (!p) throw peek_error("EOF while parsing a value");
  if (*p == '}') throw peek_error("trailing comma");
  if (*p != '"') throw peek_error("key must be a string");
  eat();
  key = parse_string_body();
  return true;
}

// After the elements this normally just consumes ']'; anything else is reported as a trailing
// comma or as trailing characters.
void Reader::end_seq() {
  auto p = skip_whitespace();
  if (!p) throw peek_error("EOF while parsing a list");
  if (*p == ']') {
    eat();
    return;
  }
  if (*p == ',') {
    eat();
    throw peek_error(skip_whitespace() == ']' ? "trailing comma" : "trailing characters");
  }
  throw peek_error("trailing characters");
}

void Reader::end_map() {
  auto p = skip_whitespace();
  if (!p) throw peek_error("EOF while parsing an object");
  if (*p == '}') {
    eat();
    return;
  }
  throw peek_error(*p == ',' ? "trailing comma" : "trailing characters");
}

// Dispatches on the first byte after whitespace. The optional p still holds that byte after eat,
// which is how true is told from false.
Content Reader::parse_content() {
  auto p = skip_whitespace();
  if (!p) throw peek_error("EOF while parsing a value");
  Content c;
  switch (*p) {
    case 'n':
      eat();
      parse_ident("ull");
      return c;
    case 't':
    case 'f':
      eat();
      parse_ident(*p == 't' ? "rue" : "alse");
      c.kind = Content::Kind::Bool;
      c.boolean = *p == 't';
      return c;
    case '-':
      eat();
      return parse_number(false);
    case '"':
      eat();
      c.kind = Content::Kind::String;
      c.string = parse_string_body();
      return c;
    case '[': {
      // Nesting is counted before the bracket is consumed, so a too-deep error points at that
      // bracket.
      enter_nesting();
      eat();
      c.kind = Content::Kind::Seq;
      bool first = true;
      while (has_next_element(first)) c.seq.push_back(parse_content());
      leave_nesting();
      end_seq();
      return c;
    }
    case '{': {
      enter_nesting();
      eat();
      c.kind = Content::Kind::Map;
      bool first = true;
      std::string key;
      while (next_key(first, key)) {
        parse_object_colon();
        c.map.push_back(Content::Member{std::move(key), parse_content()});
      }
      leave_nesting();
      end_map();
      return c;
    }
    default:
      if (*p >= '0' && *p <= '9') return parse_number(true);
      throw peek_error("expected value");
  }
}

void Reader::throw_invalid_type(std::string_view expected) {
  std::string found;
  const char c = at_end() ? '\0' : s_[i_];
  if (c == 'n' || c == 't' || c == 'f' || c == '-' || (c >= '0' && c <= '9')) {
    found = unexpected(parse_content());
  } else if (c == '[') {
    found = "sequence";
  } else if (c == '{') {
    found = "map";
  } else {
    throw peek_error("expected value");
  }
  throw error("invalid type: " + found + ", expected " + std::string(expected));
}

// The tag is compared as decoded text, so escapes in it count. An unknown tag gets a message that
// lists the five accepted values.
McpCommand::Kind Reader::parse_tag() {
  auto p = skip_whitespace();
  if (!p) throw peek_error("EOF while parsing a value");
  if (*p != '"') throw_invalid_type("variant identifier");
  eat();
  const std::string tag = parse_string_body();
  if (tag == "play") return McpCommand::Kind::Play;
  if (tag == "pause") return McpCommand::Kind::Pause;
  if (tag == "resume") return McpCommand::Kind::Resume;
  if (tag == "toggle_pause") return McpCommand::Kind::TogglePause;
  if (tag == "stop") return McpCommand::Kind::Stop;
  throw error("unknown variant `" + tag + "`, expected " + kVariantList);
}

// What follows the tag: the other members of an object, or the other elements of an array.
struct Tagged {
  McpCommand::Kind kind;
  Content body;
};

// The command's own members. These checks run after the whole value has been read, so their
// messages carry no position.
McpCommand decode_body(const Tagged& tagged) {
  McpCommand cmd;
  cmd.kind = tagged.kind;
  const Content& body = tagged.body;
  // Commands other than Play take no members. An array body must be empty, so ["pause"] passes and
  // ["pause", 1] fails with invalid length 1, while extra object members are ignored.
  if (tagged.kind != McpCommand::Kind::Play) {
    if (body.kind == Content::Kind::Seq && !body.seq.empty()) {
      throw JsonFailure{"invalid length " + std::to_string(body.seq.size()) + ", expected 0 elements in sequence"};
    }
    return cmd;
  }
  // The array form of Play is ["play", source]. An empty body, a non-string first element and more
  // than one element are checked in that order.
  if (body.kind == Content::Kind::Seq) {
    if (body.seq.empty()) {
      throw JsonFailure{"invalid length 0, expected struct variant McpCommand::Play with 1 element"};
    }
    if (body.seq[0].kind != Content::Kind::String) {
      throw JsonFailure{"invalid type: " + unexpected(body.seq[0]) + ", expected a string"};
    }
    if (body.seq.size() > 1) {
      throw JsonFailure{"invalid length " + std::to_string(body.seq.size()) + ", expected 1 element in sequence"};
    }
    cmd.source = body.seq[0].string;
    return cmd;
  }
  bool have_source = false;
  // In the object form every key other than "source" is ignored; a second "source" fails even when
  // both values agree.
  for (const auto& [key, value] : body.map) {
    if (key != "source") continue;
    if (have_source) throw JsonFailure{"duplicate field `source`"};
    if (value.kind != Content::Kind::String) {
      throw JsonFailure{"invalid type: " + unexpected(value) + ", expected a string"};
    }
    cmd.source = value.string;
    have_source = true;
  }
  if (!have_source) throw JsonFailure{"missing field `source`"};
  return cmd;
}

McpCommand Reader::parse_command() {
  auto p = skip_whitespace();
  if (!p) throw peek_error("EOF while parsing a value");
  std::optional<Tagged> tagged;
  // A problem found while the object or array is read, but only known once it is complete
  // ("missing field", "duplicate field"): it is positioned after the closing bracket.
  std::optional<std::string> late;
  // The object form may put "type" anywhere; every other member is parsed and kept in rest for
  // decode_body.
  if (*p == '{') {
    enter_nesting();
    eat();
    Content rest;
    rest.kind = Content::Kind::Map;
    std::optional<McpCommand::Kind> kind;
    bool first = true;
    std::string key;
    while (next_key(first, key)) {
      if (key == "type") {
        // A second "type" stops the member loop at once.
        if (kind) {
          late = "duplicate field `type`";
          break;
        }
        parse_object_colon();
        kind = parse_tag();
      } else {
        parse_object_colon();
        rest.map.push_back(Content::Member{std::move(key), parse_content()});
      }
    }
    if (!late && !kind) late = "missing field `type`";
    leave_nesting();
    // For a late error the closing brace is consumed when it is there, and any failure in doing so
    // is discarded, so the late message is the one reported.
    if (late) {
      try {
        end_map();
      } catch (const JsonFailure&) {
      }
      throw error(*late);
    }
    end_map();
    tagged = Tagged{*kind, std::move(rest)};
  } else if (*p == '[') {
    enter_nesting();
    eat();
    bool first = true;
    // An empty array has no tag.
    if (!has_next_element(first)) {
      late = "missing field `type`";
    } else {
      // The first element is the tag; the remaining elements become the body.
      const auto kind = parse_tag();
      Content rest;
      rest.kind = Content::Kind::Seq;
      while (has_next_element(first)) rest.seq.push_back(parse_content());
      tagged = Tagged{kind, std::move(rest)};
    }
    leave_nesting();
    if (late) {
      try {
        end_seq();
      } catch (const JsonFailure&) {
      }
      throw error(*late);
    }
    end_seq();
  } else {
    const Content value = parse_content();
    throw error("invalid type: " + unexpected(value) + ", expected internally tagged enum McpCommand");
  }
  // The body is checked before trailing characters, so a bad body is reported even when junk
  // follows it.
  McpCommand cmd = decode_body(*tagged);
  // Only whitespace may follow the command.
  if (skip_whitespace()) throw peek_error("trailing characters");
  return cmd;
}

}  // namespace

// Turns the Reader's thrown failures into the error value.
std::expected<McpCommand, std::string> parse_mcp_command(std::string_view text) {
  try {
    return Reader(text).parse_command();
  } catch (const JsonFailure& failure) {
    return std::unexpected(failure.text);
  }
}

namespace {

constexpr const char* kTarget = "cinepane::mcp_commands";

// The file's bytes and identity, or nothing when it cannot be read as a regular file. Anything
// else in its place (a FIFO, a device, a folder) is never opened: opening a device can act on it,
// and opening a FIFO can stall the frame loop. Opening does not block either, in case a FIFO takes
// the file's place between the check and the open.
std::optional<CommandFile::Seen> read_command_file(const std::filesystem::path& path) {
  // The first stat keeps a path that is not a regular file from ever being opened; the fstat on
  // the open descriptor checks again that what was opened is one.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<CommandFile::Seen> seen;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    CommandFile::Seen s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = static_cast<std::uint64_t>(st.st_size);
    // Modification time in nanoseconds since the epoch, which settling compares with the wall
    // clock.
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    char buf[4096];
    bool ok = true;
    while (true) {
      // Reads to the end of the file, retrying on EINTR; any other read error discards what was
      // read.
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      s.content.append(buf, static_cast<std::size_t>(n));
    }
    if (ok) seen = std::move(s);
  }
  ::close(fd);
  return seen;
}

// True while the file was modified less than settle_time ago by the wall clock; a modification
// time in the future also counts as settling.
bool settling(const CommandFile::Seen& seen, std::chrono::milliseconds settle_time) {
  const auto now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return now_ns - seen.mtime_ns < std::chrono::duration_cast<std::chrono::nanoseconds>(settle_time).count();
}

// Deletes the handled file; one that stays is remembered so that it is not handled again.
void remove_handled(CommandFile& file, CommandFile::Seen seen) {
  // Goes through the CommandFile's remove function; a successful delete also clears any remembered
  // file.
  if (file.remove(file.path)) {
    file.undeleted.reset();
    return;
  }
  VLOG_WARN(kTarget, "could not delete {}; its command will not be carried out again", file.path.string());
  file.undeleted = std::move(seen);
}

}  // namespace

// last_poll starts one second back, so an interval of up to one second does not hold back the
// first poll. The default remover reports false when the file is missing or the removal fails.
CommandFile::CommandFile(std::filesystem::path p)
    : path(std::move(p)),
      last_poll(std::chrono::steady_clock::now() - std::chrono::seconds(1)),
      remove([](const std::filesystem::path& target) {
        std::error_code ec;
        return std::filesystem::remove(target, ec) && !ec;
      }) {}

bool poll_command_file(CommandFile& file, std::chrono::steady_clock::time_point now, PlayerState& player) {
  // A time earlier than the last poll, or one within the interval, skips the poll without touching
  // last_poll.
  if (now < file.last_poll || now - file.last_poll < file.interval) return false;
  file.last_poll = now;

  auto seen = read_command_file(file.path);
  if (!seen) return false;
  // A file that could not be deleted is skipped for as long as it compares equal to the remembered
  // one.
  if (file.undeleted && *file.undeleted == *seen) return false;

  // Text that is not UTF-8 never becomes a command: it is a bad file like any other, not one to
  // keep in place, where it would hold up every command after it.
  auto command = vexa::is_valid_utf8(seen->content)
                     ? parse_mcp_command(seen->content)
                     : std::unexpected<std::string>("the file is not valid UTF-8");
  if (!command) {
    // A file that fails to parse may still be in the middle of being written, so it is left until
    // its modification is older than settle_time; only then is it logged and deleted. A command
    // that parses is carried out without waiting.
    if (settling(*seen, file.settle_time)) return false;
    VLOG_WARN(kTarget, "mcp parse failed for {}: {}", file.path.string(), command.error());
    remove_handled(file, std::move(*seen));
    return false;
  }
  VLOG_DEBUG(kTarget, "mcp command: {}", debug_form(*command));
  // The file is dealt with before the command runs, so it is not handled again. The function
  // returns true only when a command has been applied.
  remove_handled(file, std::move(*seen));
  apply_mcp_command(*command, player);
  return true;
}

void apply_mcp_command(const McpCommand& command, PlayerState& player) {
  // Play goes to play_file with its source; each of the other four becomes a transport request
  // with its own code.
  switch (command.kind) {
    case McpCommand::Kind::Play:
      play_file(player, command.source);
      return;
    case McpCommand::Kind::Pause:
      request_transport(player, {TransportCode::Pause});
      return;
    case McpCommand::Kind::Resume:
      request_transport(player, {TransportCode::Resume});
      return;
    case McpCommand::Kind::TogglePause:
      request_transport(player, {TransportCode::TogglePause});
      return;
    case McpCommand::Kind::Stop:
      request_transport(player, {TransportCode::Stop});
      return;
  }
}

// Text for debug logs, with the Play source quoted.
std::string debug_form(const McpCommand& command) {
  switch (command.kind) {
    case McpCommand::Kind::Play:
      return "Play { source: " + vexa::text::debug_quoted(command.source) + " }";
    case McpCommand::Kind::Pause:
      return "Pause";
    case McpCommand::Kind::Resume:
      return "Resume";
    case McpCommand::Kind::TogglePause:
      return "TogglePause";
    case McpCommand::Kind::Stop:
      return "Stop";
  }
  return "";
}

}  // namespace cinepane
