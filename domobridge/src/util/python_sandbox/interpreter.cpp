/*
 * Executes a parsed sandbox program over one flat environment of variable slots, with slot 0
 * holding the config value that the run starts with and returns. Statements return a Flow value so
 * that break and continue travel up through nested blocks until a loop consumes them. Assignments
 * and deletions into nested lists and dicts first resolve the target into a TargetPath, then walk
 * the root value in place, letting each changed node recount its weight and depth. Every bind,
 * unbind and in-place change reports its weight difference to the shared Meter, which also counts
 * steps and enforces size limits.
 */
#include "util/python_sandbox/interpreter.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "util/python_sandbox/meter.hpp"
#include "util/python_sandbox/operations.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace domobridge::util::python_sandbox {
namespace {

// Normal continues with the next statement; Break and Continue stop the current block and
// propagate outward until a loop handles them.
enum class Flow { Normal, Break, Continue };

// Each `while` statement may run its body this many times each time it starts.
constexpr std::uint32_t kWhileBudget = 100000;

// Only one of `index` and `key` is meaningful: `is_int` selects the list index, otherwise the dict
// key applies.
struct PathSegment {
  bool is_int = false;
  std::int64_t index = 0;
  std::string key;
};

// Produces forms like Int(3) or Str(...) with the key quoted, for type-mismatch messages.
std::string segment_debug(const PathSegment& seg) {
  return seg.is_int ? "Int(" + std::to_string(seg.index) + ")" : "Str(" + vexa::text::debug_quoted(seg.key) + ")";
}

// A place that assignments and deletions write: a variable and the subscripts below it.
struct TargetPath {
  // Indexes `env_`; `name` points at the name stored in the expression the path was resolved from,
  // and is used only for messages.
  std::uint32_t slot = 0;
  const std::string* name = nullptr;
  std::vector<PathSegment> segments;
};

// An unbound slot counts as undefined and contributes zero weight to the meter.
struct Binding {
  Value value;
  bool bound = false;
};

class Interpreter {
 public:
  // One Binding per program name, all unbound until assigned.
  Interpreter(const SandboxProgram& program, Meter& meter) : env_(program.names.size()), meter_(meter) {}

  // Binds the config to slot 0, runs every statement, and returns slot 0's final value.
  std::optional<Value> run(const SandboxProgram& program, Value config) {
    bind(0, std::move(config));
    // A break or continue outside any loop only ends the program early.
    execute_statements(program.statements);
    // Slot 0 is unbound only after the program ran `del` on it.
    if (!env_[0].bound) return std::nullopt;
    return std::move(env_[0].value);
  }

 private:
  // ---- Variables ------------------------------------------------------------------------------

  void bind(std::uint32_t slot, Value v) {
    Binding& b = env_[slot];
    // Only the difference reaches the meter: replacing a weight-10 value with a weight-4 value
    // adjusts live weight by -6, and a first binding counts the old weight as 0.
    const auto delta = static_cast<std::int64_t>(v.weight()) - static_cast<std::int64_t>(b.bound ? b.value.weight() : 0);
    b.value = std::move(v);
    b.bound = true;
    meter_.adjust_live(delta);
  }

  void unbind(std::uint32_t slot) {
    Binding& b = env_[slot];
    // Unbinding an undefined name is a silent no-op; the loop cleanup relies on this.
    if (!b.bound) return;
    meter_.adjust_live(-static_cast<std::int64_t>(b.value.weight()));
    b.value = Value();
    b.bound = false;
  }

  // ---- Statements -----------------------------------------------------------------------------

  Flow execute_statements(const std::vector<SandboxStmt>& statements) {
    for (const SandboxStmt& s : statements) {
      const Flow flow = execute(s);
      // A Break or Continue from inside the block skips the remaining statements and is handed to
      // the enclosing loop.
      if (flow != Flow::Normal) return flow;
    }
    return Flow::Normal;
  }

  Flow execute(const SandboxStmt& s) {
    // Each statement costs one step, on top of the steps charged for the expressions it evaluates.
    meter_.step();
    switch (s.kind) {
      case StmtKind::Expr:
        eval_statement_value(*s.expr);
        return Flow::Normal;
      case StmtKind::Assign:
        assign_to_target(*s.target, eval_statement_value(*s.value));
        return Flow::Normal;
      case StmtKind::AugAssign: {
        // The target is read as an expression first, so it must already exist. For a subscript
        // target, the index expressions are evaluated twice: once here and once more when
        // assign_to_target resolves the path.
        const Value current = eval(*s.target);
        const Value operand = eval(*s.value);
        assign_to_target(*s.target, apply_operator(s.aug_op, current, operand, meter_));
        return Flow::Normal;
      }
      case StmtKind::Del:
        execute_del(*s.target);
        return Flow::Normal;
      case StmtKind::If:
        // The first branch with a truthy condition runs; `s.body` serves as the else block when
        // none matches.
        for (const IfBranch& branch : s.branches) {
          // Returning the branch's flow lets a break or continue inside an if reach the loop
          // around it.
          if (truthy(eval(*branch.condition))) return execute_statements(branch.body);
        }
        return execute_statements(s.body);
      case StmtKind::While: {
        // The budget is reset each time the statement starts. Because the check follows the
        // condition, exactly 100000 iterations succeed, and the 100001st truthy condition fails.
        std::uint32_t budget = kWhileBudget;
        while (truthy(eval(*s.expr))) {
          if (budget == 0) fail("While loop exceeded 100k iterations");
          --budget;
          // A Continue needs no handling here: the loop simply re-tests the condition.
          if (execute_statements(s.body) == Flow::Break) break;
        }
        return Flow::Normal;
      }
      case StmtKind::For:
        execute_for(s);
        return Flow::Normal;
      case StmtKind::Break:
        return Flow::Break;
      case StmtKind::Continue:
        return Flow::Continue;
    }
    return Flow::Normal;
  }

  void execute_del(const SandboxExpr& target) {
    // Deleting a plain name only unbinds it; subscript deletions edit the root value in place.
    if (target.kind == ExprKind::Name) {
      unbind(target.slot);
      return;
    }
    if (target.kind != ExprKind::Subscript) fail("Invalid del target");
    const TargetPath path = resolve_target_path(target);
    Binding& root = bound_root(path);
    const std::uint64_t before = root.value.weight();
    delete_at(root.value, path.segments, 0);
    // The meter receives the root's weight change, which is usually negative.
    meter_.adjust_live(static_cast<std::int64_t>(root.value.weight()) - static_cast<std::int64_t>(before));
  }

  void execute_for(const SandboxStmt& s) {
    Value iterable = eval(*s.expr);
    switch (iterable.kind()) {
      case Value::Kind::Text: {
        const std::string& text = iterable.text();
        // The loop advances by whole UTF-8 characters. An invalid sequence binds a fixed
        // substitute string and skips `c.length` bytes.
        for (std::size_t i = 0; i < text.size();) {
          const vexa::Utf8Char c = vexa::next_utf8_char(text, i);
          bind(s.loop_slot, Value::text(c.valid ? text.substr(i, c.length) : "\xEF\xBF\xBD"));
          i += c.length;
          if (execute_statements(s.body) == Flow::Break) break;
        }
        break;
      }
      case Value::Kind::Dict: {
        std::vector<std::string> keys;
        keys.reserve(iterable.entries().size());
        // Collecting the keys costs one step per entry; they are gathered first so that each one
        // can be moved into the loop variable.
        meter_.step(iterable.entries().size());
        for (const DictEntry& e : iterable.entries()) keys.push_back(e.key);
        for (std::string& key : keys) {
          bind(s.loop_slot, Value::text(std::move(key)));
          if (execute_statements(s.body) == Flow::Break) break;
        }
        break;
      }
      case Value::Kind::List:
        iterate_list(s, std::move(iterable));
        break;
      default:
        // Numbers, booleans and null cannot be iterated; the message shows the value as JSON.
        fail("Cannot iterate: " + json_text(iterable, meter_));
    }
    // The loop variable is unbound after every loop, including after a break, so reading it later
    // fails as an undefined name.
    unbind(s.loop_slot);
  }

  // The loop works on a copy of the list: each item is bound to the loop variable, and whatever
  // the variable holds after the body goes back into the copy, which is then written back to
  // the place the list was read from.
  void iterate_list(const SandboxStmt& s, Value iterable) {
    // `original` is kept to tell whether the loop changed anything, and whether the body changed
    // the source list itself.
    const Value original = iterable;
    Value work = std::move(iterable);
    const std::size_t count = work.items().size();
    for (std::size_t i = 0; i < count; ++i) {
      bind(s.loop_slot, work.items()[i]);
      const Flow flow = execute_statements(s.body);
      const Binding& var = env_[s.loop_slot];
      // Only a variable that no longer holds the item is written back. If the body deleted the
      // variable, the item stays as it was.
      if (var.bound && !var.value.identical(work.items()[i])) {
        // The item sits one level inside the list, hence the +1 on its depth.
        if (var.value.depth() + 1 > kMaxValueDepth) fail("Value nests deeper than 128 levels of lists and dicts");
        work.list_mut(meter_).set(i, var.value, meter_);
        meter_.check_size(work.weight());
      }
      // The item changed in the iteration that breaks is still saved, because the write happens
      // before the break check.
      if (flow == Flow::Break) break;
    }
    write_back(*s.expr, original, std::move(work));
  }

  void write_back(const SandboxExpr& place, const Value& original, Value work) {
    // Changes from a loop over a call result or a literal have nowhere to go and are dropped.
    if (place.kind != ExprKind::Name && place.kind != ExprKind::Subscript) return;
    // A loop that changed no item has nothing to write; what the body did stays as it is.
    if (work.identical(original)) return;
    TargetPath path;
    if (place.kind == ExprKind::Name) {
      path.slot = place.slot;
      path.name = &place.name;
    } else {
      path = resolve_target_path(place);
    }
    // Writing the loop's copy over a list that the body changed through its own name would lose
    // those changes without a word.
    const Value* now = peek(path);
    // The write also fails when the path no longer leads anywhere, for example after the body
    // deleted the list's variable or key.
    if (now == nullptr || !now->identical(original)) {
      const std::string where = render(path);
      fail("Loop over " + where + " cannot save its changes: the loop body also changed " + where +
           " itself. Change the items through the loop variable only, or loop over indexes with while");
    }
    // An empty path means the loop read a plain variable, so the whole variable is rebound.
    if (path.segments.empty()) {
      bind(path.slot, std::move(work));
    } else {
      set_on_root(path, std::move(work));
    }
  }

  // ---- Expressions ----------------------------------------------------------------------------

  std::vector<Value> eval_args(const std::vector<std::unique_ptr<SandboxExpr>>& exprs) {
    std::vector<Value> args;
    args.reserve(exprs.size());
    for (const auto& e : exprs) args.push_back(eval(*e));
    return args;
  }

  // Statement position: a method may change its receiver, which is then written back.
  Value eval_statement_value(const SandboxExpr& e) {
    // Only method calls get statement treatment; everything else is evaluated normally and its
    // result discarded.
    if (e.kind != ExprKind::Call || e.left->kind != ExprKind::Attribute) return eval(e);
    // Charges the call's own step, since eval is not called on this expression.
    meter_.step();
    const SandboxExpr& attr = *e.left;
    admit_method(attr.name);
    // Arguments are evaluated before the receiver is read, so an argument that rebinds the
    // receiver's variable is seen by the method.
    std::vector<Value> args = eval_args(e.items);
    const SandboxExpr& receiver = *attr.left;
    if (receiver.kind == ExprKind::Name && is_mutating_method(attr.name)) {
      // The variable's value moves into the method, which then changes it without copying it. A
      // failing method ends the program, so nothing sees the variable in between.
      Binding& b = env_[receiver.slot];
      if (!b.bound) fail("Undefined name: " + receiver.name);
      // The weight is taken out before the move and the new weight is added afterwards, keeping
      // the meter's live total equal to what is bound.
      meter_.adjust_live(-static_cast<std::int64_t>(b.value.weight()));
      MethodResult r = call_method(std::move(b.value), attr.name, args, meter_);
      env_[receiver.slot].value = std::move(r.receiver);
      meter_.adjust_live(static_cast<std::int64_t>(env_[receiver.slot].value.weight()));
      return std::move(r.result);
    }
    // Subscript receivers and non-mutating methods work on a copy. A mutated subscript receiver is
    // reassigned through its path, which re-evaluates its index expressions.
    MethodResult r = call_method(eval(receiver), attr.name, args, meter_);
    if (r.mutated && (receiver.kind == ExprKind::Name || receiver.kind == ExprKind::Subscript)) {
      assign_to_target(receiver, std::move(r.receiver));
    }
    return std::move(r.result);
  }

  Value eval(const SandboxExpr& e) {
    meter_.step();
    switch (e.kind) {
      case ExprKind::Const:
        return e.constant;
      case ExprKind::Name: {
        // The variable's value is returned by value; the binding itself is not touched.
        const Binding& b = env_[e.slot];
        if (!b.bound) fail("Undefined name: " + e.name);
        return b.value;
      }
      case ExprKind::Attribute:
        // Attributes are only meaningful as the callee of a call, which eval_call and
        // eval_statement_value handle directly.
        fail("Attribute access not supported (only method calls): ." + e.name);
      case ExprKind::Subscript: {
        const Value container = eval(*e.left);
        const Value index = eval(*e.right);
        return subscript(container, index);
      }
      case ExprKind::Call:
        return eval_call(e);
      case ExprKind::BinOp: {
        const Value left = eval(*e.left);
        const Value right = eval(*e.right);
        return apply_operator(e.bin_op, left, right, meter_);
      }
      case ExprKind::Unary:
        if (e.unary_op == UnaryOp::Not) return Value::boolean(!truthy(eval(*e.left)));
        return negate(eval(*e.left));
      case ExprKind::Compare: {
        // Each operand is evaluated once and shared by adjacent comparisons. Evaluation stops at
        // the first false pair: in 5 < 1 < x, x is never evaluated.
        Value left = eval(*e.left);
        for (std::size_t i = 0; i < e.compare_ops.size(); ++i) {
          Value right = eval(*e.items[i]);
          if (!compare(e.compare_ops[i], left, right, meter_)) return Value::boolean(false);
          left = std::move(right);
        }
        return Value::boolean(true);
      }
      case ExprKind::BoolOp: {
        Value left = eval(*e.left);
        // The deciding operand itself is returned, not a boolean: for `"" or "x"`, `left` is
        // falsy, so the result is "x".
        const bool decided = e.bool_op == BoolOp::Or ? truthy(left) : !truthy(left);
        if (decided) return left;
        return eval(*e.right);
      }
      case ExprKind::List: {
        Value list = Value::list(eval_args(e.items));
        // The size check runs on the finished list, after all items have been evaluated.
        meter_.check_value(list);
        return list;
      }
      case ExprKind::Dict: {
        Value dict = Value::dict();
        DictNode& node = dict.dict_mut(meter_);
        // Items alternate key and value. Each pair's key is evaluated before its value, and
        // non-text keys are stored under their JSON text.
        for (std::size_t i = 0; i + 1 < e.items.size(); i += 2) {
          const Value key = eval(*e.items[i]);
          Value value = eval(*e.items[i + 1]);
          node.set(key.is_text() ? key.text() : json_text(key, meter_), std::move(value), meter_);
        }
        meter_.check_value(dict);
        return dict;
      }
    }
    return Value();
  }

  Value eval_call(const SandboxExpr& e) {
    // Arguments are evaluated before the receiver, matching the statement path.
    const std::vector<Value> args = eval_args(e.items);
    const SandboxExpr& callee = *e.left;
    // A bare name always calls a builtin; variables cannot be called.
    if (callee.kind == ExprKind::Name) return call_builtin(callee.name, args, meter_);
    if (callee.kind != ExprKind::Attribute) fail("Call target must be a name or method");
    admit_method(callee.name);
    const SandboxExpr& receiver = *callee.left;
    MethodResult r = call_method(eval(receiver), callee.name, args, meter_);
    // Inside an expression there is no place to write the changed receiver back, so the call fails
    // rather than dropping the change. Receivers other than names and subscripts are let through.
    if (r.mutated && (receiver.kind == ExprKind::Name || receiver.kind == ExprKind::Subscript)) {
      fail("Method mutates receiver but call is not a statement \xE2\x80\x94 wrap as a standalone line");
    }
    return std::move(r.result);
  }

  Value subscript(const Value& container, const Value& index) {
    switch (container.kind()) {
      case Value::Kind::List: {
        if (!index.is_int()) fail("List index must be int, got " + debug_form(index));
        // `list_position` decides whether the index fits the current length; when it gives
        // nothing, the lookup raises IndexError.
        const std::optional<std::size_t> at = list_position(index.as_int(), container.items().size());
        if (!at) fail("IndexError: " + std::to_string(index.as_int()));
        return container.items()[*at];
      }
      case Value::Kind::Dict: {
        // Keys are matched the same way dict literals store them: text as is, anything else as
        // JSON text.
        const std::string key = index.is_text() ? index.text() : json_text(index, meter_);
        const std::size_t at = container.find_key(key, meter_);
        if (at == DictNode::npos) fail("KeyError: " + vexa::text::debug_quoted(key));
        return container.entries()[at].value;
      }
      default:
        fail("Cannot subscript " + debug_form(container));
    }
  }

  // ---- Assignment and deletion through paths --------------------------------------------------

  void assign_to_target(const SandboxExpr& target, Value value) {
    if (target.kind == ExprKind::Name) {
      bind(target.slot, std::move(value));
    } else if (target.kind == ExprKind::Subscript) {
      set_on_root(resolve_target_path(target), std::move(value));
    } else {
      fail("Invalid assignment target");
    }
  }

  TargetPath resolve_target_path(const SandboxExpr& target) {
    TargetPath path;
    const SandboxExpr* e = &target;
    // From the outermost subscript inwards: the last index of a[i][j] is evaluated first.
    while (e->kind == ExprKind::Subscript) {
      const Value index = eval(*e->right);
      PathSegment seg;
      // Integers select list items and text selects dict keys. Floats get their own message; every
      // other type fails.
      if (index.is_int()) {
        seg.is_int = true;
        seg.index = index.as_int();
      } else if (index.is_number()) {
        fail("Index must be int");
      } else if (index.is_text()) {
        seg.key = index.text();
      } else {
        fail("Invalid index type: " + debug_form(index));
      }
      path.segments.push_back(std::move(seg));
      e = e->left.get();
    }
    if (e->kind != ExprKind::Name) fail("Path must start from a name");
    // Segments were collected outermost first, so they are reversed: a[i][j] becomes [i, j],
    // starting from the root.
    std::reverse(path.segments.begin(), path.segments.end());
    path.slot = e->slot;
    path.name = &e->name;
    return path;
  }

  Binding& bound_root(const TargetPath& path) {
    Binding& root = env_[path.slot];
    if (!root.bound) fail("Undefined: " + *path.name);
    return root;
  }

  void set_on_root(const TargetPath& path, Value value) {
    Binding& root = bound_root(path);
    // The path length plus the new value's depth bounds the resulting nesting. For example,
    // a["x"]["y"] assigned a value of depth 127 gives 129, which fails.
    if (path.segments.size() + value.depth() > kMaxValueDepth) {
      fail("Value nests deeper than 128 levels of lists and dicts");
    }
    const std::uint64_t before = root.value.weight();
    set_at(root.value, path.segments, 0, std::move(value));
    // The size limit applies to the whole root after the change; only then is the live-weight
    // difference reported.
    meter_.check_size(root.value.weight());
    meter_.adjust_live(static_cast<std::int64_t>(root.value.weight()) - static_cast<std::int64_t>(before));
  }

  // Changes `child`, the node's item or entry value at `i`, in place through `change`; then the node
  // recounts its size and depth from what the child was before.
  template <class Node, class Change>
  void change_child(Node& node, std::size_t i, Value& child, Change change) {
    // The old weight and depth are captured before `change` runs, because `child_changed` needs
    // them to adjust the node's totals.
    const std::uint64_t old_weight = child.weight();
    const std::uint32_t old_depth = child.depth();
    change(child);
    node.child_changed(i, old_weight, old_depth, meter_);
  }

  // Walks the path in place, filling null values and absent keys with the container the next
  // segment needs. A list or dict that does not fit the segment is never replaced: the assignment
  // fails instead of discarding what it holds.
  void set_at(Value& current, const std::vector<PathSegment>& segments, std::size_t k, Value value) {
    const PathSegment& seg = segments[k];
    const bool last = k + 1 == segments.size();
    // A null value at any step becomes the container the segment asks for: a list for an int
    // segment, a dict for a key.
    if (current.is_null()) current = seg.is_int ? Value::list() : Value::dict();
    if (current.is_list() && seg.is_int) {
      const std::optional<std::size_t> i = list_position(seg.index, current.items().size());
      if (!i) fail("IndexError on assign: " + std::to_string(seg.index));
      ListNode& node = current.list_mut(meter_);
      if (last) {
        node.set(*i, std::move(value), meter_);
        return;
      }
      change_child(node, *i, node.items[*i], [&](Value& child) { set_at(child, segments, k + 1, std::move(value)); });
      return;
    }
    if (current.is_dict() && !seg.is_int) {
      DictNode& node = current.dict_mut(meter_);
      if (last) {
        node.set(seg.key, std::move(value), meter_);
        return;
      }
      // A missing intermediate key is added holding null, which the next step turns into a
      // container. For example, d["a"]["b"] = 1 with no "a" first adds "a": null, then makes it
      // {"b": 1}.
      std::size_t i = node.find(seg.key, meter_);
      if (i == DictNode::npos) {
        node.append(seg.key, Value());
        i = node.entries.size() - 1;
      }
      change_child(node, i, node.entries[i].value,
                   [&](Value& child) { set_at(child, segments, k + 1, std::move(value)); });
      return;
    }
    fail("Type mismatch assigning " + segment_debug(seg) + " into " + debug_form(current));
  }

  void delete_at(Value& current, const std::vector<PathSegment>& segments, std::size_t k) {
    const PathSegment& seg = segments[k];
    const bool last = k + 1 == segments.size();
    // An index that is out of range fails at every level of the path.
    if (current.is_list() && seg.is_int) {
      const std::optional<std::size_t> i = list_position(seg.index, current.items().size());
      if (!i) fail("IndexError on del: " + std::to_string(seg.index));
      ListNode& node = current.list_mut(meter_);
      if (last) {
        node.erase(*i, meter_);
        return;
      }
      change_child(node, *i, node.items[*i], [&](Value& child) { delete_at(child, segments, k + 1); });
      return;
    }
    if (current.is_dict() && !seg.is_int) {
      const std::size_t i = current.find_key(seg.key, meter_);
      if (last) {
        // Deleting an absent final key is silent, while an absent intermediate key raises KeyError
        // below.
        if (i != DictNode::npos) current.dict_mut(meter_).erase(seg.key, meter_);
        return;
      }
      if (i == DictNode::npos) fail("KeyError: " + seg.key);
      DictNode& node = current.dict_mut(meter_);
      change_child(node, i, node.entries[i].value, [&](Value& child) { delete_at(child, segments, k + 1); });
      return;
    }
    fail("Invalid del path");
  }

  // The value at a path, or null when the path leads nowhere; changes nothing.
  const Value* peek(const TargetPath& path) {
    // Follows the same rules as set_at but creates nothing; any mismatch, out-of-range index or
    // missing key gives null.
    const Binding& root = env_[path.slot];
    if (!root.bound) return nullptr;
    const Value* current = &root.value;
    for (const PathSegment& seg : path.segments) {
      if (current->is_list() && seg.is_int) {
        const std::optional<std::size_t> at = list_position(seg.index, current->items().size());
        if (!at) return nullptr;
        current = &current->items()[*at];
      } else if (current->is_dict() && !seg.is_int) {
        const std::size_t at = current->find_key(seg.key, meter_);
        if (at == DictNode::npos) return nullptr;
        current = &current->entries()[at].value;
      } else {
        return nullptr;
      }
    }
    return current;
  }

  // Rebuilds the target as written, such as a[0] followed by a quoted key in brackets, for the
  // write-back error message.
  static std::string render(const TargetPath& path) {
    std::string out = *path.name;
    for (const PathSegment& seg : path.segments) {
      out += '[';
      out += seg.is_int ? std::to_string(seg.index) : vexa::text::debug_quoted(seg.key);
      out += ']';
    }
    return out;
  }

  // Indexed by the slot numbers carried in Name expressions and loop statements.
  std::vector<Binding> env_;
  // The meter is owned by the caller of run_program and must outlive the interpreter.
  Meter& meter_;
};

}  // namespace

// A fresh interpreter is built for each call, so no variables carry over from one run to the next.
std::optional<Value> run_program(const SandboxProgram& program, Value config, Meter& meter) {
  Interpreter interpreter(program, meter);
  return interpreter.run(program, std::move(config));
}

}  // namespace domobridge::util::python_sandbox
