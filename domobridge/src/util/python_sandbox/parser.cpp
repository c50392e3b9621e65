/*
 * Recursive-descent parser that turns the token list into a SandboxProgram. Statements are read by
 * parse_statement, and blocks by parse_block, which compares Indent widths that skip_line_breaks
 * records in indent_. Expressions descend from or through and, not and comparisons, additive,
 * multiplicative, unary and postfix to primary. Each variable name gets a slot number in order of
 * first appearance, and the names list is handed to the program. Nest bounds structural nesting
 * and finish bounds expression-tree depth; both fail through SandboxFailure.
 */
#include "util/python_sandbox/parser.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "util/python_sandbox/meter.hpp"

namespace domobridge::util::python_sandbox {
namespace {

using ExprPtr = std::unique_ptr<SandboxExpr>;

class Parser {
 public:
  Parser(const std::vector<SandboxToken>& tokens, std::size_t max_nesting)
      : tokens_(tokens), max_nesting_(max_nesting) {
    // With the name table still empty, "config" always gets slot 0.
    slot_of("config");
  }

  SandboxProgram parse_program() {
    SandboxProgram program;
    while (true) {
      skip_line_breaks();
      if (current() == nullptr) break;
      program.statements.push_back(parse_statement());
    }
    // A name's index in this list equals its slot number.
    program.names = std::move(names_);
    return program;
  }

 private:
  // Counts one level of brackets, parentheses, `not` or blocks for as long as it lives.
  class Nest {
   public:
    explicit Nest(Parser& p) : p_(p) {
      if (++p_.nesting_ > p_.max_nesting_) {
        fail("Program nests too deeply: more than " + std::to_string(p_.max_nesting_) +
             " levels of brackets, parentheses, not or blocks");
      }
    }
    ~Nest() { --p_.nesting_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    Parser& p_;
  };

  const SandboxToken* current() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
  bool at(TokenKind kind) const { return pos_ < tokens_.size() && tokens_[pos_].kind == kind; }

  const SandboxToken* next_token() {
    const SandboxToken* token = current();
    if (token != nullptr) ++pos_;
    return token;
  }

  void expect_token(TokenKind kind) {
    const SandboxToken expected = SandboxToken::of(kind);
    const SandboxToken* token = current();
    // Compares whole tokens with the defaulted ==, so this suits only kinds whose payload fields
    // stay at their defaults.
    if (token != nullptr && *token == expected) {
      ++pos_;
      return;
    }
    fail("Expected " + token_debug(expected) + ", got " + optional_token_debug(token));
  }

  // Passes Newline and Indent tokens; each Indent sets the current line's indentation.
  void skip_line_breaks() {
    // indent_ keeps the width from the last Indent passed. Blank lines carry no Indent, so they
    // leave it unchanged.
    while (const SandboxToken* token = current()) {
      if (token->kind == TokenKind::Indent) {
        indent_ = token->indent;
      } else if (token->kind != TokenKind::Newline) {
        break;
      }
      ++pos_;
    }
  }

  std::uint32_t slot_of(const std::string& name) {
    // A repeated name reuses the slot it got the first time.
    auto [it, inserted] = slots_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
    if (inserted) names_.push_back(name);
    return it->second;
  }

  // ---- Statements -----------------------------------------------------------------------------

  SandboxStmt parse_statement() {
    // Captured first because nested blocks move indent_ while this statement is being parsed.
    const std::uint64_t header_indent = indent_;
    SandboxStmt stmt;
    const SandboxToken* token = current();
    // No token at all falls through to the expression, which reports the missing operand.
    const TokenKind kind = token != nullptr ? token->kind : TokenKind::Newline;
    switch (kind) {
      case TokenKind::If: {
        ++pos_;
        stmt.kind = StmtKind::If;
        IfBranch first;
        first.condition = parse_or();
        first.body = parse_block(header_indent);
        stmt.branches.push_back(std::move(first));
        while (true) {
          skip_line_breaks();
          // An elif or else belongs to the if written at its own indentation; one at another
          // indentation closes this if and is left for an enclosing one.
          if (indent_ != header_indent) break;
          if (at(TokenKind::Elif)) {
            ++pos_;
            IfBranch branch;
            branch.condition = parse_or();
            branch.body = parse_block(header_indent);
            stmt.branches.push_back(std::move(branch));
          } else if (at(TokenKind::Else)) {
            ++pos_;
            stmt.body = parse_block(header_indent);
            break;
          } else {
            break;
          }
        }
        return stmt;
      }
      case TokenKind::For: {
        ++pos_;
        stmt.kind = StmtKind::For;
        const SandboxToken* name = next_token();
        if (name == nullptr || name->kind != TokenKind::Ident) {
          fail("Expected identifier in for, got " + optional_token_debug(name));
        }
        stmt.loop_var = name->text;
        // The loop variable shares the slot table with every other name, so it is the same slot as
        // any use of that name.
        stmt.loop_slot = slot_of(name->text);
        expect_token(TokenKind::In);
        stmt.expr = parse_or();
        stmt.body = parse_block(header_indent);
        return stmt;
      }
      case TokenKind::While:
        ++pos_;
        stmt.kind = StmtKind::While;
        stmt.expr = parse_or();
        stmt.body = parse_block(header_indent);
        return stmt;
      case TokenKind::Break:
      case TokenKind::Continue:
        ++pos_;
        stmt.kind = kind == TokenKind::Break ? StmtKind::Break : StmtKind::Continue;
        return stmt;
      case TokenKind::Del:
        ++pos_;
        stmt.kind = StmtKind::Del;
        stmt.target = parse_or();
        return stmt;
      default:
        break;
    }
    ExprPtr expr = parse_or();
    // Any expression is taken as the target here; its form is not checked in this parser.
    if (at(TokenKind::Assign) || at(TokenKind::PlusEq) || at(TokenKind::MinusEq)) {
      const TokenKind op = next_token()->kind;
      stmt.kind = op == TokenKind::Assign ? StmtKind::Assign : StmtKind::AugAssign;
      // PlusEq maps to Add and MinusEq to Subtract; a plain Assign also gets Add here.
      stmt.aug_op = op == TokenKind::MinusEq ? BinOp::Subtract : BinOp::Add;
      stmt.target = std::move(expr);
      stmt.value = parse_or();
    } else {
      stmt.kind = StmtKind::Expr;
      stmt.expr = std::move(expr);
    }
    return stmt;
  }

  std::vector<SandboxStmt> parse_block(std::uint64_t header_indent) {
    expect_token(TokenKind::Colon);
    // The whole block counts as one nesting level for as long as it is being parsed.
    Nest nest(*this);
    std::vector<SandboxStmt> body;
    // A statement on the same line as the colon, as in `if x: y`, forms the whole body; the lines
    // after it are not part of the block.
    if (!at(TokenKind::Newline) && !at(TokenKind::Indent)) {
      body.push_back(parse_statement());
      skip_line_breaks();
      return body;
    }
    skip_line_breaks();
    body.push_back(parse_statement());
    skip_line_breaks();
    // The block runs while lines are indented deeper than the header. With the header at 0, lines
    // at 4 belong to it, and the next line at 0 ends it. An elif or else also ends it so the if
    // can claim it.
    while (current() != nullptr && !at(TokenKind::Elif) && !at(TokenKind::Else) && indent_ > header_indent) {
      body.push_back(parse_statement());
      skip_line_breaks();
    }
    return body;
  }

  // ---- Expressions ----------------------------------------------------------------------------

  static ExprPtr node(ExprKind kind) {
    auto e = std::make_unique<SandboxExpr>();
    e->kind = kind;
    return e;
  }

  // Sets the node's depth from its children; fails past the bound.
  static ExprPtr finish(ExprPtr e) {
    // Depth is one more than the deepest child, so each operator in a chain like `a + b + c + …`
    // adds one level.
    std::uint32_t below = 0;
    if (e->left) below = std::max(below, e->left->depth);
    if (e->right) below = std::max(below, e->right->depth);
    for (const auto& item : e->items) below = std::max(below, item->depth);
    e->depth = below + 1;
    if (e->depth > kMaxExpressionDepth) {
      fail("Expression too complex: more than " + std::to_string(kMaxExpressionDepth) + " levels of nested operations");
    }
    return e;
  }

  static ExprPtr binary(ExprKind kind, ExprPtr left, ExprPtr right) {
    ExprPtr e = node(kind);
    e->left = std::move(left);
    e->right = std::move(right);
    return e;
  }

  // Operands read by `operand` and joined by the `token` keyword, grouped from the left.
  ExprPtr parse_bool_chain(TokenKind token, BoolOp op, ExprPtr (Parser::*operand)()) {
    // Groups from the left: `a or b or c` becomes Or(Or(a, b), c).
    ExprPtr left = (this->*operand)();
    while (at(token)) {
      ++pos_;
      ExprPtr e = binary(ExprKind::BoolOp, std::move(left), (this->*operand)());
      e->bool_op = op;
      left = finish(std::move(e));
    }
    return left;
  }

  ExprPtr parse_or() { return parse_bool_chain(TokenKind::Or, BoolOp::Or, &Parser::parse_and); }

  ExprPtr parse_and() { return parse_bool_chain(TokenKind::And, BoolOp::And, &Parser::parse_not); }

  ExprPtr parse_not() {
    if (at(TokenKind::Not)) {
      ++pos_;
      // Each `not` counts as one nesting level, so a run of `not not …` is bounded by max_nesting
      // as well.
      Nest nest(*this);
      ExprPtr e = node(ExprKind::Unary);
      e->unary_op = UnaryOp::Not;
      e->left = parse_not();
      return finish(std::move(e));
    }
    ExprPtr first = parse_additive();
    ExprPtr chain;
    // A whole comparison chain becomes one node. `a < b <= c` gives left a, items [b, c] and
    // compare_ops [Less, LessEqual].
    while (const SandboxToken* token = current()) {
      CmpOp op;
      switch (token->kind) {
        case TokenKind::EqEq: op = CmpOp::Equal; break;
        case TokenKind::NotEq: op = CmpOp::NotEqual; break;
        case TokenKind::Lt: op = CmpOp::Less; break;
        case TokenKind::LtEq: op = CmpOp::LessEqual; break;
        case TokenKind::Gt: op = CmpOp::Greater; break;
        case TokenKind::GtEq: op = CmpOp::GreaterEqual; break;
        case TokenKind::In: op = CmpOp::In; break;
        case TokenKind::Not:
          // `not in`; a `not` without `in` ends the chain.
          if (pos_ + 1 >= tokens_.size() || tokens_[pos_ + 1].kind != TokenKind::In) return close_chain(first, chain);
          // Skips the Not here; the shared ++pos_ below skips the In.
          ++pos_;
          op = CmpOp::NotIn;
          break;
        default:
          return close_chain(first, chain);
      }
      ++pos_;
      // The Compare node is created only once a comparison operator is seen.
      if (!chain) chain = node(ExprKind::Compare);
      chain->compare_ops.push_back(op);
      chain->items.push_back(parse_additive());
    }
    return close_chain(first, chain);
  }

  static ExprPtr close_chain(ExprPtr& first, ExprPtr& chain) {
    // With no comparison, the operand is returned as it is, without a Compare node.
    if (!chain) return std::move(first);
    chain->left = std::move(first);
    return finish(std::move(chain));
  }

  ExprPtr parse_additive() {
    ExprPtr left = parse_multiplicative();
    while (at(TokenKind::Plus) || at(TokenKind::Minus)) {
      // This Minus is binary; a leading one is handled by parse_unary.
      const BinOp op = next_token()->kind == TokenKind::Plus ? BinOp::Add : BinOp::Subtract;
      ExprPtr e = binary(ExprKind::BinOp, std::move(left), parse_multiplicative());
      e->bin_op = op;
      left = finish(std::move(e));
    }
    return left;
  }

  ExprPtr parse_multiplicative() {
    ExprPtr left = parse_unary();
    while (at(TokenKind::Star) || at(TokenKind::Slash) || at(TokenKind::Percent)) {
      const TokenKind kind = next_token()->kind;
      const BinOp op = kind == TokenKind::Star ? BinOp::Multiply : kind == TokenKind::Slash ? BinOp::Divide : BinOp::Modulo;
      ExprPtr e = binary(ExprKind::BinOp, std::move(left), parse_unary());
      e->bin_op = op;
      left = finish(std::move(e));
    }
    return left;
  }

  ExprPtr parse_unary() {
    // After one Minus it calls parse_postfix, not itself, so `--x` fails at the second Minus.
    // Since postfix binds tighter, `-a.b` negates a.b.
    if (!at(TokenKind::Minus)) return parse_postfix();
    ++pos_;
    ExprPtr e = node(ExprKind::Unary);
    e->unary_op = UnaryOp::Negate;
    e->left = parse_postfix();
    return finish(std::move(e));
  }

  ExprPtr parse_postfix() {
    ExprPtr expr = parse_primary();
    while (true) {
      if (at(TokenKind::LParen)) {
        ++pos_;
        // The argument list counts as one nesting level.
        Nest nest(*this);
        ExprPtr call = node(ExprKind::Call);
        call->left = std::move(expr);
        call->items = parse_items(TokenKind::RParen);
        expr = finish(std::move(call));
      } else if (at(TokenKind::LBracket)) {
        ++pos_;
        Nest nest(*this);
        ExprPtr index = parse_or();
        expect_token(TokenKind::RBracket);
        // The index is a single expression, so a slice such as `a[1:2]` fails on the expected
        // RBracket.
        expr = finish(binary(ExprKind::Subscript, std::move(expr), std::move(index)));
      } else if (at(TokenKind::Dot)) {
        ++pos_;
        const SandboxToken* name = next_token();
        if (name == nullptr || name->kind != TokenKind::Ident) {
          fail("Expected identifier after '.', got " + optional_token_debug(name));
        }
        ExprPtr attr = node(ExprKind::Attribute);
        attr->left = std::move(expr);
        // Attribute names are stored as text and get no slot.
        attr->name = name->text;
        expr = finish(std::move(attr));
      } else {
        return expr;
      }
    }
  }

  // Items up to `close`, separated by commas, a trailing comma allowed; consumes `close`.
  std::vector<ExprPtr> parse_items(TokenKind close) {
    std::vector<ExprPtr> items;
    if (!at(close)) {
      items.push_back(parse_or());
      while (at(TokenKind::Comma)) {
        ++pos_;
        // Allows a trailing comma: `[1, 2,]` has two items.
        if (at(close)) break;
        items.push_back(parse_or());
      }
    }
    expect_token(close);
    return items;
  }

  ExprPtr constant(Value v) {
    ExprPtr e = node(ExprKind::Const);
    e->constant = std::move(v);
    return e;
  }

  ExprPtr parse_primary() {
    const SandboxToken* token = next_token();
    // The end of the tokens is reported as "None", the same form optional_token_debug uses for a
    // null token.
    if (token == nullptr) fail("Unexpected token in expression: None");
    switch (token->kind) {
      case TokenKind::Ident: {
        ExprPtr e = node(ExprKind::Name);
        e->name = token->text;
        e->slot = slot_of(token->text);
        return e;
      }
      case TokenKind::Int: return constant(Value::integer(token->int_value));
      case TokenKind::Float: return constant(Value::number(token->float_value));
      case TokenKind::Str: return constant(Value::text(token->text));
      case TokenKind::True: return constant(Value::boolean(true));
      case TokenKind::False: return constant(Value::boolean(false));
      case TokenKind::None: return constant(Value());
      case TokenKind::LParen: {
        Nest nest(*this);
        ExprPtr inner = parse_or();
        expect_token(TokenKind::RParen);
        // Parentheses leave no node of their own, so `(a)` is just a; they still count as a
        // nesting level.
        return inner;
      }
      case TokenKind::LBracket: {
        Nest nest(*this);
        ExprPtr list = node(ExprKind::List);
        list->items = parse_items(TokenKind::RBracket);
        return finish(std::move(list));
      }
      case TokenKind::LBrace: {
        Nest nest(*this);
        ExprPtr dict = node(ExprKind::Dict);
        // Entries are stored flat, key then value: `{k: v, k2: v2}` gives items [k, v, k2, v2].
        if (!at(TokenKind::RBrace)) {
          parse_entry(*dict);
          while (at(TokenKind::Comma)) {
            ++pos_;
            if (at(TokenKind::RBrace)) break;
            parse_entry(*dict);
          }
        }
        expect_token(TokenKind::RBrace);
        return finish(std::move(dict));
      }
      default:
        // Any other token fails here, for example a Colon or a second Minus.
        fail("Unexpected token in expression: " + optional_token_debug(token));
    }
  }

  void parse_entry(SandboxExpr& dict) {
    dict.items.push_back(parse_or());
    expect_token(TokenKind::Colon);
    dict.items.push_back(parse_or());
  }

  // Held by reference, so the token vector must outlive the parse.
  const std::vector<SandboxToken>& tokens_;
  std::size_t pos_ = 0;
  std::uint64_t indent_ = 0;
  // The current depth counted by live Nest objects, compared against max_nesting_.
  std::size_t nesting_ = 0;
  std::size_t max_nesting_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t> slots_;
};

}  // namespace

SandboxProgram parse_program(const std::vector<SandboxToken>& tokens, std::size_t max_nesting) {
  // A fresh Parser for each call, so slots and nesting start again from zero.
  return Parser(tokens, max_nesting).parse_program();
}

}  // namespace domobridge::util::python_sandbox
