/*
 * Turns program text into a flat token list in one pass, moving a single read index through the
 * text. At the start of each line it measures the leading blanks into an Indent token. It then
 * dispatches on the current byte to the string, number, identifier or operator readers, each of
 * which appends to the same output vector. The first text no token fits throws through fail. The
 * free functions below render tokens for parser messages, and tokenize builds a fresh Lexer for
 * each call.
 */
#include "util/python_sandbox/lexer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "util/python_sandbox/meter.hpp"
#include "vexa/json_text.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace domobridge::util::python_sandbox {
namespace {

// Indexed by a TokenKind's numeric value in token_debug. The static_assert below checks only the
// count, so the order of these names must be kept in step with the enum by hand.
constexpr std::array<const char*, 47> kTokenNames = {
    "Ident", "Int", "Float", "Str", "True", "False", "None",
    "LParen", "RParen", "LBracket", "RBracket", "LBrace", "RBrace", "Comma", "Colon", "Dot",
    "Assign", "PlusEq", "MinusEq", "Plus", "Minus", "Star", "Slash", "Percent",
    "EqEq", "NotEq", "Lt", "LtEq", "Gt", "GtEq",
    "And", "Or", "Not", "In", "NotIn", "Is", "IsNot",
    "If", "Elif", "Else", "For", "While", "Break", "Continue", "Del",
    "Newline", "Indent",
};
static_assert(kTokenNames.size() == static_cast<std::size_t>(TokenKind::Indent) + 1);

struct Keyword {
  std::string_view word;
  TokenKind kind;
};
// Looked up by a linear scan in identifier(), so matching is exact and case-sensitive. No word
// maps to NotIn or IsNot: `not in` arrives as Not then In, and the parser pairs them.
constexpr Keyword kKeywords[] = {
    {"if", TokenKind::If},         {"or", TokenKind::Or},         {"in", TokenKind::In},
    {"is", TokenKind::Is},         {"for", TokenKind::For},       {"and", TokenKind::And},
    {"not", TokenKind::Not},       {"del", TokenKind::Del},       {"True", TokenKind::True},
    {"None", TokenKind::None},     {"elif", TokenKind::Elif},     {"else", TokenKind::Else},
    {"False", TokenKind::False},   {"while", TokenKind::While},   {"break", TokenKind::Break},
    {"continue", TokenKind::Continue},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// ASCII only. Bytes from 0x80 up never start an identifier and go to the UTF-8 branch in run().
bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || is_digit(c); }

// The UTF-8 bytes of a character; ill-formed input reads as U+FFFD.
void append_char(std::string& out, std::string_view text, const vexa::Utf8Char& c, std::size_t at) {
  if (c.valid) {
    out.append(text.substr(at, c.length));
  } else {
    out += "\xEF\xBF\xBD";
  }
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  std::vector<SandboxToken> run() {
    // While true, the next pass measures indentation before reading anything else. It is set again
    // after each Newline.
    bool line_start = true;
    while (true) {
      if (line_start) {
        std::uint64_t width = 0;
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) {
          // A tab adds 8 wherever it stands, so "\t  " gives width 10 and " \t" gives 9.
          width += s_[i_] == ' ' ? 1 : 8;
          ++i_;
        }
        // Blanks at the very end of the text end the scan without an Indent.
        if (i_ >= s_.size()) break;
        line_start = false;
        // Blank and comment-only lines give no Indent.
        if (s_[i_] != '\n' && s_[i_] != '#') {
          SandboxToken t = SandboxToken::of(TokenKind::Indent);
          t.indent = width;
          out_.push_back(std::move(t));
        }
        // The newline or '#' that ended a blank or comment line is handled on the next pass, so
        // such a line yields only a Newline.
        continue;
      }
      if (i_ >= s_.size()) break;
      const char c = s_[i_];
      if (c == '\n') {
        emit(TokenKind::Newline);
        line_start = true;
        ++i_;
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        const vexa::Utf8Char u = vexa::next_utf8_char(s_, i_);
        // Outside strings and comments, a non-ASCII character is allowed only if it is white
        // space; anything else, or ill-formed UTF-8, fails with the character quoted.
        if (!u.valid || !vexa::text::is_white_space(u.value)) unexpected(u);
        i_ += u.length;
      } else if (vexa::text::is_white_space(static_cast<char32_t>(c))) {
        ++i_;
      } else if (c == '\'' || c == '"') {
        text_literal(c);
      } else if (c == '#') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (is_digit(c) || (c == '-' && i_ + 1 < s_.size() && is_digit(s_[i_ + 1]) && negative_position())) {
        number();
      } else if (is_ident_start(c)) {
        identifier();
      } else {
        operator_token(c);
      }
    }
    // The output is moved out, and tokenize builds a new Lexer for every call.
    return std::move(out_);
  }

 private:
  void emit(TokenKind kind) { out_.push_back(SandboxToken::of(kind)); }

  [[noreturn]] void unexpected(const vexa::Utf8Char& c) {
    // Keeps the escaping from debug_quoted but replaces its first and last characters with single
    // quotes.
    std::string quoted = vexa::text::debug_quoted(s_.substr(i_, c.length));
    quoted.front() = '\'';
    quoted.back() = '\'';
    fail("Unexpected character: " + quoted);
  }

  // A `-` directly before digits belongs to the number after these tokens.
  bool negative_position() const {
    // Indent and Newline are not in the list below. Since every non-blank line starts with an
    // Indent, a line beginning `-3` lexes as Minus, Int(3).
    if (out_.empty()) return false;
    switch (out_.back().kind) {
      case TokenKind::LParen:
      case TokenKind::LBracket:
      case TokenKind::Comma:
      case TokenKind::Colon:
      case TokenKind::Assign:
      case TokenKind::PlusEq:
      case TokenKind::MinusEq:
        return true;
      default:
        return false;
    }
  }

  // Decodes \n, \r and \t. Any other backslash is dropped and the next character is kept as
  // written, so `\'` gives ' and `\\` gives \. Raw newlines inside the quotes are kept.
  void text_literal(char quote) {
    ++i_;
    std::string text;
    while (true) {
      if (i_ >= s_.size()) fail("Unterminated string literal");
      const char d = s_[i_];
      if (d == quote) {
        ++i_;
        break;
      }
      if (d == '\\') {
        // A backslash as the last byte fails here before anything past the end is read.
        if (i_ + 1 >= s_.size()) fail("Unterminated string literal");
        ++i_;
        switch (s_[i_]) {
          case 'n': text += '\n'; ++i_; continue;
          case 'r': text += '\r'; ++i_; continue;
          case 't': text += '\t'; ++i_; continue;
          default: break;
        }
      }
      // Everything else, including the other quote character and multibyte characters, is copied
      // one UTF-8 character at a time.
      const vexa::Utf8Char u = vexa::next_utf8_char(s_, i_);
      append_char(text, s_, u, i_);
      i_ += u.length;
    }
    SandboxToken t = SandboxToken::of(TokenKind::Str);
    t.text = std::move(text);
    out_.push_back(std::move(t));
  }

  // Reads a run of digits and dots; any dot makes the literal a Float. A leading '.' never reaches
  // here because '.' is not a digit, so ".5" lexes as Dot, Int(5).
  void number() {
    const std::size_t begin = i_;
    if (s_[i_] == '-') ++i_;
    const std::size_t digits_begin = i_;
    bool has_dot = false;
    while (i_ < s_.size() && (is_digit(s_[i_]) || s_[i_] == '.')) {
      has_dot = has_dot || s_[i_] == '.';
      ++i_;
    }
    const std::string_view literal = s_.substr(begin, i_ - begin);
    const char* first = literal.data();
    const char* last = literal.data() + literal.size();
    if (has_dot) {
      SandboxToken t = SandboxToken::of(TokenKind::Float);
      auto r = std::from_chars(first, last, t.float_value, std::chars_format::fixed);
      // A second dot stops from_chars early, so "1.2.3" fails on the r.ptr check.
      if (r.ptr != last || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
        fail("Invalid number: invalid float literal");
      }
      if (r.ec == std::errc::result_out_of_range) {
        // Too large reads as infinity and too small as zero, as a float conversion rounds them.
        bool large = false;
        // Only the digits before the dot decide. Any nonzero digit there means the value was too
        // large and becomes ±infinity; otherwise it underflowed and becomes ±0, with the sign
        // taken from the '-'.
        for (std::size_t k = digits_begin; k < i_ && s_[k] != '.'; ++k) large = large || s_[k] != '0';
        const double magnitude = large ? HUGE_VAL : 0.0;
        t.float_value = s_[begin] == '-' ? -magnitude : magnitude;
      }
      out_.push_back(std::move(t));
      return;
    }
    SandboxToken t = SandboxToken::of(TokenKind::Int);
    // The literal holds only digits and perhaps a leading '-', which from_chars accepts for signed
    // types, so "-9223372036854775808" fits and one more would fail.
    auto r = std::from_chars(first, last, t.int_value);
    if (r.ec == std::errc::result_out_of_range) {
      fail(s_[begin] == '-' ? "Invalid number: number too small to fit in target type"
                            : "Invalid number: number too large to fit in target type");
    }
    out_.push_back(std::move(t));
  }

  // Identifiers are ASCII letters, digits and '_'. A word that differs from a keyword only in
  // case, such as "none", becomes an Ident.
  void identifier() {
    const std::size_t begin = i_;
    while (i_ < s_.size() && is_ident_char(s_[i_])) ++i_;
    const std::string_view word = s_.substr(begin, i_ - begin);
    for (const Keyword& k : kKeywords) {
      if (k.word == word) {
        emit(k.kind);
        return;
      }
    }
    SandboxToken t = SandboxToken::of(TokenKind::Ident);
    t.text = std::string(word);
    out_.push_back(std::move(t));
  }

  void operator_token(char c) {
    // Computed once here and shared by the '!' case and the two() helper, which consumes one byte
    // or two.
    const bool eq_next = i_ + 1 < s_.size() && s_[i_ + 1] == '=';
    auto two = [&](TokenKind with_eq, TokenKind alone) {
      emit(eq_next ? with_eq : alone);
      i_ += eq_next ? 2 : 1;
    };
    switch (c) {
      case '!':
        // A '!' not followed by '=' fails like any unknown character.
        if (!eq_next) unexpected(vexa::next_utf8_char(s_, i_));
        emit(TokenKind::NotEq);
        i_ += 2;
        return;
      case '+': two(TokenKind::PlusEq, TokenKind::Plus); return;
      case '-': two(TokenKind::MinusEq, TokenKind::Minus); return;
      case '=': two(TokenKind::EqEq, TokenKind::Assign); return;
      case '<': two(TokenKind::LtEq, TokenKind::Lt); return;
      case '>': two(TokenKind::GtEq, TokenKind::Gt); return;
      default: break;
    }
    TokenKind kind;
    switch (c) {
      case '*': kind = TokenKind::Star; break;
      case '/': kind = TokenKind::Slash; break;
      case '%': kind = TokenKind::Percent; break;
      case '(': kind = TokenKind::LParen; break;
      case ')': kind = TokenKind::RParen; break;
      case '[': kind = TokenKind::LBracket; break;
      case ']': kind = TokenKind::RBracket; break;
      case '{': kind = TokenKind::LBrace; break;
      case '}': kind = TokenKind::RBrace; break;
      case ',': kind = TokenKind::Comma; break;
      case ':': kind = TokenKind::Colon; break;
      case '.': kind = TokenKind::Dot; break;
      // unexpected never returns, so kind is always set by the time it is emitted.
      default: unexpected(vexa::next_utf8_char(s_, i_));
    }
    emit(kind);
    ++i_;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<SandboxToken> out_;
};

}  // namespace

// Zero and magnitudes from 1e-4 up to 1e16 use the JSON number text. Everything else goes through
// scientific form, so 1e16 prints as "1e16" and 1.5e-5 as "1.5e-5".
std::string float_token_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const double magnitude = std::fabs(value);
  if (value == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) return vexa::json::number_text(value);
  // Shortest round-trip digits in scientific form ("1.5e-05"), rewritten as 1.5e-5.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const auto e = sci.find('e');
  std::string out(sci.substr(0, e));
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  // from_chars does not accept a leading '+', so it is removed first.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  // Reading the exponent as an int drops its leading zeros: "-05" becomes -5.
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  return out + "e" + std::to_string(exponent);
}

std::string token_debug(const SandboxToken& token) {
  const std::string name = kTokenNames[static_cast<std::size_t>(token.kind)];
  switch (token.kind) {
    case TokenKind::Ident:
    // Only these kinds carry a payload in their debug form; the rest print their name alone.
    case TokenKind::Str: return name + "(" + vexa::text::debug_quoted(token.text) + ")";
    case TokenKind::Int: return name + "(" + std::to_string(token.int_value) + ")";
    case TokenKind::Float: return name + "(" + float_token_text(token.float_value) + ")";
    case TokenKind::Indent: return name + "(" + std::to_string(token.indent) + ")";
    default: return name;
  }
}

std::string optional_token_debug(const SandboxToken* token) {
  return token == nullptr ? "None" : "Some(" + token_debug(*token) + ")";
}

std::vector<SandboxToken> tokenize(std::string_view program) { return Lexer(program).run(); }

}  // namespace domobridge::util::python_sandbox
