#pragma once
// Tokens to statements, by recursive descent. Nesting of brackets, parentheses, `not` and blocks
// is bounded, and so is the depth of each expression's tree, so neither parsing nor running a
// program can recurse without bound.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/python_sandbox/lexer.hpp"
#include "util/python_sandbox/value.hpp"

namespace domobridge::util::python_sandbox {

enum class ExprKind : std::uint8_t { Const, Name, Subscript, Attribute, Call, BinOp, Unary, Compare, BoolOp, List, Dict };
enum class BinOp : std::uint8_t { Add, Subtract, Multiply, Divide, Modulo };
enum class UnaryOp : std::uint8_t { Negate, Not };
enum class CmpOp : std::uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, In, NotIn };
enum class BoolOp : std::uint8_t { And, Or };

struct SandboxExpr {
  ExprKind kind = ExprKind::Const;
  std::uint32_t depth = 1;  // of the tree below and including this node
  Value constant;           // Const: integer, float, text, boolean or null
  std::string name;         // Name: the variable; Attribute: the method
  std::uint32_t slot = 0;   // Name: the variable's index in SandboxProgram::names
  BinOp bin_op = BinOp::Add;
  UnaryOp unary_op = UnaryOp::Negate;
  BoolOp bool_op = BoolOp::And;
  // Subscript: container, index. Attribute: receiver. Call: callee. BinOp, BoolOp: the operands.
  // Unary: operand. Compare: first operand.
  std::unique_ptr<SandboxExpr> left;
  std::unique_ptr<SandboxExpr> right;
  // Call: arguments. Compare: the operands after the first, one per operator. List: items.
  // Dict: key, value, key, value, ...
  std::vector<std::unique_ptr<SandboxExpr>> items;
  std::vector<CmpOp> compare_ops;
};

enum class StmtKind : std::uint8_t { Expr, Assign, AugAssign, Del, If, For, While, Break, Continue };

struct SandboxStmt;

struct IfBranch {
  std::unique_ptr<SandboxExpr> condition;
  std::vector<SandboxStmt> body;
};

struct SandboxStmt {
  StmtKind kind = StmtKind::Expr;
  // Expr: the expression. For: the iterable. While: the condition.
  std::unique_ptr<SandboxExpr> expr;
  // Assign, AugAssign, Del: the target.
  std::unique_ptr<SandboxExpr> target;
  // Assign, AugAssign: the value; `aug_op` is Add for += and Subtract for -=.
  std::unique_ptr<SandboxExpr> value;
  BinOp aug_op = BinOp::Add;
  // If: one branch for the `if` and one per `elif`; `body` is the else body (maybe empty).
  std::vector<IfBranch> branches;
  // For, While, If (else): the statements of the block.
  std::vector<SandboxStmt> body;
  // For: the loop variable.
  std::string loop_var;
  std::uint32_t loop_slot = 0;
};

// The statements and the names they use; a name's index is the `slot` of its Name expressions.
// `config` is always slot 0.
struct SandboxProgram {
  std::vector<SandboxStmt> statements;
  std::vector<std::string> names;
};

// The statements of a program; fails (SandboxFailure) at the first token that does not fit.
SandboxProgram parse_program(const std::vector<SandboxToken>& tokens, std::size_t max_nesting = 64);

}  // namespace domobridge::util::python_sandbox
