// Tokens, their debug forms, the syntax tree and every lexer and parser message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/python_sandbox/lexer.hpp"
#include "util/python_sandbox/meter.hpp"
#include "util/python_sandbox/parser.hpp"

namespace domobridge::util::python_sandbox {
namespace {

// Tokenizes the program and joins the debug form of each token with single spaces. A
// SandboxFailure thrown by tokenize becomes "error: " and its message, so lexer failures compare
// as plain strings. A program that yields no tokens, such as "  ", gives "".
std::string lex(std::string_view program) {
  std::vector<SandboxToken> tokens;
  try {
    tokens = tokenize(program);
  } catch (const SandboxFailure& f) {
    return "error: " + f.message;
  }
  std::string out;
  for (const auto& t : tokens) {
    // The space goes only between tokens, so the text has no leading or trailing space.
    if (!out.empty()) out += ' ';
    out += token_debug(t);
  }
  return out;
}

// ---- A compact text form of the syntax tree --------------------------------------------------

std::string show(const SandboxExpr& e);

// Joins the rendered items with sep. An empty vector gives "", so "f()" renders as "f()" and "[]"
// as "[]".
std::string show_list(const std::vector<std::unique_ptr<SandboxExpr>>& items, std::string_view sep = ", ") {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += show(*items[i]);
  }
  return out;
}

// Renders an expression so that precedence and grouping are visible. Binary, boolean, unary and
// comparison nodes are wrapped in parentheses; constants, names, subscripts, attributes, calls,
// lists and dicts are not. For example "a - b - c" gives "((a - b) - c)".
std::string show(const SandboxExpr& e) {
  // Both tables are indexed by the integer value of BinOp and CompareOp, so their order must match
  // those enums. An operator added to an enum without a matching entry here would print the wrong
  // symbol or read past the array.
  static const char* bin[] = {"+", "-", "*", "/", "%"};
  static const char* cmp[] = {"==", "!=", "<", "<=", ">", ">=", "in", "not in"};
  switch (e.kind) {
    // Constants use the value's debug form: 1 gives Number(1), 'a' gives String("a"), True gives
    // Bool(true) and None gives Null.
    case ExprKind::Const: return debug_form(e.constant);
    case ExprKind::Name: return e.name;
    // Subscript keeps the object in left and the index in right. Attribute and Call keep the
    // receiver or callee in left, with the attribute name in name and the arguments in items.
    case ExprKind::Subscript: return show(*e.left) + "[" + show(*e.right) + "]";
    case ExprKind::Attribute: return show(*e.left) + "." + e.name;
    case ExprKind::Call: return show(*e.left) + "(" + show_list(e.items) + ")";
    case ExprKind::BinOp:
      return "(" + show(*e.left) + " " + bin[static_cast<int>(e.bin_op)] + " " + show(*e.right) + ")";
    // The operand of a unary node is in left, and anything other than Not prints as minus. "-f"
    // gives "(-f)" and "not x" gives "(not x)".
    case ExprKind::Unary: return std::string(e.unary_op == UnaryOp::Not ? "(not " : "(-") + show(*e.left) + ")";
    // A comparison chain is a single node. left is the first operand and compare_ops[i] pairs with
    // items[i], so "1 < 2 < 3" gives "(Number(1) < Number(2) < Number(3))" rather than nested
    // pairs.
    case ExprKind::Compare: {
      std::string out = "(" + show(*e.left);
      for (std::size_t i = 0; i < e.compare_ops.size(); ++i) {
        out += std::string(" ") + cmp[static_cast<int>(e.compare_ops[i])] + " " + show(*e.items[i]);
      }
      return out + ")";
    }
    case ExprKind::BoolOp:
      return "(" + show(*e.left) + (e.bool_op == BoolOp::Or ? " or " : " and ") + show(*e.right) + ")";
    case ExprKind::List: return "[" + show_list(e.items) + "]";
    // Keys and values alternate in items: a key at each even index and its value right after it.
    // The i + 1 < size test stops before an unpaired trailing item. For example {'a': 1} gives
    // {String("a"): Number(1)}.
    case ExprKind::Dict: {
      std::string out = "{";
      for (std::size_t i = 0; i + 1 < e.items.size(); i += 2) {
        if (i > 0) out += ", ";
        out += show(*e.items[i]) + ": " + show(*e.items[i + 1]);
      }
      return out + "}";
    }
  }
  // Reached only for a kind that the switch above does not list.
  return "?";
}

// Declared ahead because the If, For and While bodies render their nested statement lists through
// this overload.
std::string show(const std::vector<SandboxStmt>& body);

std::string show(const SandboxStmt& s) {
  switch (s.kind) {
    case StmtKind::Expr: return show(*s.expr);
    case StmtKind::Assign: return show(*s.target) + " = " + show(*s.value);
    case StmtKind::AugAssign:
      // Any operator other than Add prints as "-=". The lexer produces only PlusEq and MinusEq.
      return show(*s.target) + (s.aug_op == BinOp::Add ? " += " : " -= ") + show(*s.value);
    case StmtKind::Del: return "del " + show(*s.target);
    // Each entry of branches is the if or an elif, with its condition and body; the elif keyword
    // is not printed. s.body holds the else body and is shown only when it is non-empty. An empty
    // else therefore looks the same as no else.
    case StmtKind::If: {
      std::string out = "if";
      for (const auto& b : s.branches) out += " " + show(*b.condition) + " {" + show(b.body) + "}";
      if (!s.body.empty()) out += " else {" + show(s.body) + "}";
      return out;
    }
    // A For node keeps the loop variable's name in loop_var and the iterable in expr. While reuses
    // expr for its condition.
    case StmtKind::For: return "for " + s.loop_var + " in " + show(*s.expr) + " {" + show(s.body) + "}";
    case StmtKind::While: return "while " + show(*s.expr) + " {" + show(s.body) + "}";
    case StmtKind::Break: return "break";
    case StmtKind::Continue: return "continue";
  }
  return "?";
}

// Statements are joined with "; " at every level, including nested bodies inside braces.
std::string show(const std::vector<SandboxStmt>& body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (i > 0) out += "; ";
    out += show(body[i]);
  }
  return out;
}

// Runs both stages in one try, so a lexer message and a parser message each come back as "error: "
// and the message. That lets both be tested the same way.
std::string parse(std::string_view program) {
  try {
    return show(parse_program(tokenize(program)).statements);
  } catch (const SandboxFailure& f) {
    return "error: " + f.message;
  }
}

// A program and the exact text that lex or parse must give for it.
struct Case {
  std::string program;
  std::string want;
};

// ---- Lexer -----------------------------------------------------------------------------------

TEST(SandboxLexer, TokensAndTheirDebugForms) {
  // Every line with a token starts with Indent(n), where n is the width of its leading white
  // space. Tokens are only separated by Newline where the program has a line break, so one line
  // may hold several statements.
  const Case cases[] = {
      {"x = 1", R"(Indent(0) Ident("x") Assign Int(1))"},
      // Keywords are whole, case-sensitive words; everything else is an identifier.
      {"if or in is for and not del True None elif else False while break continue",
       "Indent(0) If Or In Is For And Not Del True None Elif Else False While Break Continue"},
      {"pass print true none _x9", R"(Indent(0) Ident("pass") Ident("print") Ident("true") Ident("none") Ident("_x9"))"},
      {"!= == <= >= < > += -= = + - * / % ( ) [ ] { } , : .",
       "Indent(0) NotEq EqEq LtEq GtEq Lt Gt PlusEq MinusEq Assign Plus Minus Star Slash Percent "
       "LParen RParen LBracket RBracket LBrace RBrace Comma Colon Dot"},
      // A minus before digits is part of the number only after ( [ , : = += -=.
      {"x = -3", R"(Indent(0) Ident("x") Assign Int(-3))"},
      {"f(-1, -2) [-3] {'a': -4} x += -5 x -= -6",
       R"(Indent(0) Ident("f") LParen Int(-1) Comma Int(-2) RParen LBracket Int(-3) RBracket LBrace Str("a") Colon Int(-4) RBrace Ident("x") PlusEq Int(-5) Ident("x") MinusEq Int(-6))"},
      {"x - 1", R"(Indent(0) Ident("x") Minus Int(1))"},
      {"x == -1", R"(Indent(0) Ident("x") EqEq Minus Int(1))"},
      {"-1", "Indent(0) Minus Int(1)"},
      {"x = -9223372036854775808", R"(Indent(0) Ident("x") Assign Int(-9223372036854775808))"},
      // Floats: shortest digits, one fractional digit at least, exponent form from 1e16 and below 1e-4.
      {"1.5 2.0 5. 0.0001 0.00001 0.000015 10000000000000000.0 1234567.25 x = -0.5",
       R"(Indent(0) Float(1.5) Float(2.0) Float(5.0) Float(0.0001) Float(1e-5) Float(1.5e-5) Float(1e16) Float(1234567.25) Ident("x") Assign Float(-0.5))"},
      {"1abc", R"(Indent(0) Int(1) Ident("abc"))"},
      // Indentation: a space counts 1, a tab 8; blank and comment-only lines give no Indent.
      {"\tx", R"(Indent(8) Ident("x"))"},
      {"\t  x", R"(Indent(10) Ident("x"))"},
      {"# c\n\n  # d\n  x # e", R"(Newline Newline Newline Indent(2) Ident("x"))"},
      {"x\r\ny\n", R"(Indent(0) Ident("x") Newline Indent(0) Ident("y") Newline)"},
      {"\r", "Indent(0)"},
      {"  ", ""},
      // White space of any kind between tokens is skipped.
      {"x\u00a0=\u20031", R"(Indent(0) Ident("x") Assign Int(1))"},
      // Texts: escapes, either quote, line feeds inside.
      {R"("it\'s" 'say "hi"' '\q' 'a\nb\tc\\d')",
       R"(Indent(0) Str("it's") Str("say \"hi\"") Str("q") Str("a\nb\tc\\d"))"},
      {"'two\nlines' 'caf\u00e9'", "Indent(0) Str(\"two\\nlines\") Str(\"caf\u00e9\")"},
  };
  // Streams the program on failure so that the failing row can be told apart.
  for (const auto& c : cases) EXPECT_EQ(lex(c.program), c.want) << c.program;
}

TEST(SandboxLexer, Failures) {
  const Case cases[] = {
      {"x = 'abc", "error: Unterminated string literal"},
      {"x = 'abc\\", "error: Unterminated string literal"},
      {"x = 1.2.3", "error: Invalid number: invalid float literal"},
      {"x = 9223372036854775808", "error: Invalid number: number too large to fit in target type"},
      {"x = -9223372036854775809", "error: Invalid number: number too small to fit in target type"},
      {"x = 1 ? 2", "error: Unexpected character: '?'"},
      {"x = !y", "error: Unexpected character: '!'"},
      {"x = \\", R"(error: Unexpected character: '\\')"},
      {std::string("x = \0", 5), R"(error: Unexpected character: '\0')"},
      {"x = $", "error: Unexpected character: '$'"},
      {"caf\u00e9 = 1", "error: Unexpected character: '\u00e9'"},
      {"x = \x01", R"(error: Unexpected character: '\u{1}')"},
      {"x = \xff", R"(error: Unexpected character: '\u{fffd}')"},
  };
  // Each case gets its own expectation, so one failure does not hide the rest.
  for (const auto& c : cases) EXPECT_EQ(lex(c.program), c.want) << c.program;
}

// ---- Parser ----------------------------------------------------------------------------------

TEST(SandboxParser, StatementsAndPrecedence) {
  // The expected trees show the binding order from loosest to tightest. That order is: or, and,
  // not, comparisons, + and -, * / and %, unary minus, then subscripts, attributes and calls. Each
  // binary level groups to the left.
  const Case cases[] = {
      {"", ""},
      {"# nothing here\n\n   # still nothing\n", ""},
      // Statements need no separator.
      {"x = 1 y = 2", "x = Number(1); y = Number(2)"},
      {"x = 1 2", "x = Number(1); Number(2)"},
      {"x += 1\ny -= 2\ndel x['a'][0]", "x += Number(1); y -= Number(2); del x[String(\"a\")][Number(0)]"},
      {"x = a or b and not c == d + e * -f",
       "x = (a or (b and (not (c == (d + (e * (-f)))))))"},
      {"a or b or c", "((a or b) or c)"},
      {"a and b and c", "((a and b) and c)"},
      {"a - b - c", "((a - b) - c)"},
      {"a / b % c * d", "(((a / b) % c) * d)"},
      {"1 < 2 < 3", "(Number(1) < Number(2) < Number(3))"},
      {"a in b not in c != d >= e", "(a in b not in c != d >= e)"},
      {"not a == b", "(not (a == b))"},
      {"not not x", "(not (not x))"},
      // A `not` that is not followed by `in` ends the comparison chain.
      {"a not b", "a; (not b)"},
      // After a number the minus is an operator, inside brackets too.
      {"[1 -2]", "[(Number(1) - Number(2))]"},
      {"-a[0].get('k')(1)", "(-a[Number(0)].get(String(\"k\"))(Number(1)))"},
      {"x = (1)", "x = Number(1)"},
      {"x = [1, 2,] y = [] z = {} w = {'a': 1, 'b': [2],}",
       "x = [Number(1), Number(2)]; y = []; z = {}; w = {String(\"a\"): Number(1), String(\"b\"): [Number(2)]}"},
      {"f() g(1,) h(a, b)", "f(); g(Number(1)); h(a, b)"},
      {"x = True y = False z = None w = 1.5", "x = Bool(true); y = Bool(false); z = Null; w = Number(1.5)"},
      // A float literal too large for 64 bits is null.
      {"x = 1" + std::string(400, '0') + ".0", "x = Null"},
      {"break continue", "break; continue"},
  };
  // The whole parse of each program, including errors, is compared as text.
  for (const auto& c : cases) EXPECT_EQ(parse(c.program), c.want) << c.program;
}

// A block closes at the first later line indented less than its body. An else or elif attaches to
// the if written at its own indentation, as the nested cases show.
TEST(SandboxParser, BlocksCloseByIndentation) {
  const Case cases[] = {
      {"for v in config['views']: v['icon'] = 'mdi:home'",
       "for v in config[String(\"views\")] {v[String(\"icon\")] = String(\"mdi:home\")}"},
      {"for v in config['views']:\n    v['icon'] = 'mdi:home'\n    v['title'] = 'X'",
       "for v in config[String(\"views\")] {v[String(\"icon\")] = String(\"mdi:home\"); v[String(\"title\")] = String(\"X\")}"},
      // Two-line if body, else at the if's indentation, then a line of the enclosing level.
      {"if a:\n    x = 1\n    y = 2\nelse:\n    z = 3\nw = 4",
       "if a {x = Number(1); y = Number(2)} else {z = Number(3)}; w = Number(4)"},
      {"if a:\n    x = 1\n    y = 2\nw = 4", "if a {x = Number(1); y = Number(2)}; w = Number(4)"},
      {"for x in y:\n    if a:\n        b = 1\n    c = 2\nd = 3",
       "for x in y {if a {b = Number(1)}; c = Number(2)}; d = Number(3)"},
      {"if a: x = 1\nelif b: x = 2\nelif c:\n  x = 3\nelse: x = 4",
       "if a {x = Number(1)} b {x = Number(2)} c {x = Number(3)} else {x = Number(4)}"},
      {"while i < 3:\n\ti += 1\n\tif i == 2: break", "while (i < Number(3)) {i += Number(1); if (i == Number(2)) {break}}"},
      // The first statement of a block belongs to it whatever its indentation.
      {"if a:\nx = 1\ny = 2", "if a {x = Number(1)}; y = Number(2)"},
      // An else belongs to the if written at its own indentation, not to the innermost one.
      {"if a:\n    if b:\n        x = 1\nelse:\n    y = 2", "if a {if b {x = Number(1)}} else {y = Number(2)}"},
      {"if a:\n    if b:\n        x = 1\n    else:\n        y = 2", "if a {if b {x = Number(1)} else {y = Number(2)}}"},
      {"for v in vs:\n    if a:\n        x = 1\n    elif b:\n        x = 2\nz = 1",
       "for v in vs {if a {x = Number(1)} b {x = Number(2)}}; z = Number(1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.program), c.want) << c.program;
}

// Parser messages name the expected token and the one found, as Some(token), or None once input
// has run out. A newline inside brackets or parentheses is not skipped, so a multi-line call or
// dict fails.
TEST(SandboxParser, Failures) {
  const Case cases[] = {
      {"if x:", "error: Unexpected token in expression: None"},
      {"if x:\n", "error: Unexpected token in expression: None"},
      {"x = {\n'a': 1}", "error: Unexpected token in expression: Some(Newline)"},
      {"x = f(1,\n2)", "error: Unexpected token in expression: Some(Newline)"},
      {"x is None", "error: Unexpected token in expression: Some(Is)"},
      {"if x is None:\n    y = 1", "error: Expected Colon, got Some(Is)"},
      {"f(x=1)", "error: Expected RParen, got Some(Assign)"},
      {"a[1:2]", "error: Expected RBracket, got Some(Colon)"},
      {"x = 1 if True else 2", "error: Expected Colon, got Some(Else)"},
      {"for 1 in x: y", "error: Expected identifier in for, got Some(Int(1))"},
      {"for", "error: Expected identifier in for, got None"},
      {"for x of y: z", "error: Expected In, got Some(Ident(\"of\"))"},
      {"x.1", "error: Expected identifier after '.', got Some(Int(1))"},
      {"x.", "error: Expected identifier after '.', got None"},
      {"- -x", "error: Unexpected token in expression: Some(Minus)"},
      {"a == not b", "error: Unexpected token in expression: Some(Not)"},
      {"f(1", "error: Expected RParen, got None"},
      {"(1", "error: Expected RParen, got None"},
      {"{'a' 1}", "error: Expected Colon, got Some(Int(1))"},
      {"[1 2]", "error: Expected RBracket, got Some(Int(2))"},
      {"{'a': 1 'b'}", "error: Expected RBrace, got Some(Str(\"b\"))"},
      {"[1 'ti\"t']", R"(error: Expected RBracket, got Some(Str("ti\"t")))"},
      {"[1 10000000000000000.0]", "error: Expected RBracket, got Some(Float(1e16))"},
      {"[1 0.000015]", "error: Expected RBracket, got Some(Float(1.5e-5))"},
      {"[1 2.0]", "error: Expected RBracket, got Some(Float(2.0))"},
      {"x = ]", "error: Unexpected token in expression: Some(RBracket)"},
      {"def f(): pass", "error: Unexpected token in expression: Some(Colon)"},
      {"else: x = 1", "error: Unexpected token in expression: Some(Else)"},
      // An else indented deeper than any if has no if to join.
      {"if a:\n    x = 1\n    else:\n        y = 2", "error: Unexpected token in expression: Some(Else)"},
  };
  // The program is streamed with each failure to identify the row.
  for (const auto& c : cases) EXPECT_EQ(parse(c.program), c.want) << c.program;
}

}  // namespace
}  // namespace domobridge::util::python_sandbox
