#pragma once
// Program text to tokens. Blocks are marked by `Indent` tokens (the width of a line's leading
// blanks) and `Newline` tokens; the parser decides what they mean.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace domobridge::util::python_sandbox {

enum class TokenKind : std::uint8_t {
  Ident, Int, Float, Str, True, False, None,
  LParen, RParen, LBracket, RBracket, LBrace, RBrace, Comma, Colon, Dot,
  Assign, PlusEq, MinusEq, Plus, Minus, Star, Slash, Percent,
  EqEq, NotEq, Lt, LtEq, Gt, GtEq,
  And, Or, Not, In, NotIn, Is, IsNot,
  If, Elif, Else, For, While, Break, Continue, Del,
  Newline, Indent,
};

struct SandboxToken {
  TokenKind kind = TokenKind::Newline;
  std::string text;              // Ident, Str
  std::int64_t int_value = 0;    // Int
  double float_value = 0;        // Float
  std::uint64_t indent = 0;      // Indent: a space counts 1, a tab 8

  bool operator==(const SandboxToken&) const = default;

  static SandboxToken of(TokenKind kind) {
    SandboxToken t;
    t.kind = kind;
    return t;
  }
};

// How parser messages show a token: `Colon`, `Ident("views")`, `Int(-3)`, `Float(1e16)`, `Indent(4)`.
std::string token_debug(const SandboxToken& token);
// `Some(` + the token's form + `)`, or `None` at the end of the tokens.
std::string optional_token_debug(const SandboxToken* token);
// A Float token's digits: the shortest that read back, at least one fractional digit, and
// exponent form from 1e16 up and below 1e-4.
std::string float_token_text(double value);

// The tokens of a program text; fails (SandboxFailure) at the first text no token fits.
std::vector<SandboxToken> tokenize(std::string_view program);

}  // namespace domobridge::util::python_sandbox
