/*
 * Implements the reference-counted values: construction, copy-on-write access to list and dict
 * nodes, and the weight and depth counts each container keeps up to date as its children change.
 * It also holds the rules the interpreter applies to values: truthiness, equality, debug and JSON
 * text, and conversion to and from nlohmann JSON. A change goes through list_mut or dict_mut,
 * which detach a shared node, and then through the node's set, erase or child_changed. These
 * adjust the counts and, when the last deepest child leaves, rescan in settle. Copies, searches,
 * comparisons and written text are charged to the Meter.
 */
#include "util/python_sandbox/value.hpp"

#include <charconv>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "util/python_sandbox/meter.hpp"
#include "vexa/json_text.hpp"
#include "vexa/text.hpp"

namespace domobridge::util::python_sandbox {

// ---- Value ------------------------------------------------------------------------------------

Value& Value::operator=(const Value& other) noexcept {
  // Copy first: `other` may live inside the value this one is about to release.
  Value copy(other);
  // The swap hands the old payload to `copy`, whose destructor releases it. Self-assignment also
  // works, because the copy retains the node before anything is released.
  std::swap(kind_, copy.kind_);
  std::swap(u_, copy.u_);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  // Moving into a temporary empties `other` first, so a self-move ends with the payload back in
  // this value. The old payload ends in `taken` and is released when `taken` goes out of scope.
  Value taken(std::move(other));
  std::swap(kind_, taken.kind_);
  std::swap(u_, taken.u_);
  return *this;
}

// Only texts, lists and dicts have a shared node to count. Scalars live inline in the union.
void Value::retain() const noexcept {
  switch (kind_) {
    case Kind::Text: ++u_.text->refs; break;
    case Kind::List: ++u_.list->refs; break;
    case Kind::Dict: ++u_.dict->refs; break;
    default: break;
  }
}

// The last reference deletes the node, and deleting a list or dict node destroys its children,
// which releases their references in turn. This value is then left as null.
void Value::release() noexcept {
  switch (kind_) {
    case Kind::Text:
      if (--u_.text->refs == 0) delete u_.text;
      break;
    case Kind::List:
      if (--u_.list->refs == 0) delete u_.list;
      break;
    case Kind::Dict:
      if (--u_.dict->refs == 0) delete u_.dict;
      break;
    default:
      break;
  }
  kind_ = Kind::Null;
}

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.u_.b = b;
  return v;
}

Value Value::integer(std::int64_t i) {
  Value v;
  v.kind_ = Kind::Int;
  v.u_.i = i;
  return v;
}

Value Value::unsigned_integer(std::uint64_t u) {
  // Values up to INT64_MAX become Int, so UInt only holds numbers above that range. For example, 5
  // becomes Int, and 2^63 becomes UInt.
  if (u <= static_cast<std::uint64_t>(INT64_MAX)) return integer(static_cast<std::int64_t>(u));
  Value v;
  v.kind_ = Kind::UInt;
  v.u_.u = u;
  return v;
}

Value Value::number(double d) {
  // NaN and infinities become null, which keeps every Float finite.
  if (!std::isfinite(d)) return Value();
  Value v;
  v.kind_ = Kind::Float;
  v.u_.f = d;
  return v;
}

Value Value::text(std::string s) {
  Value v;
  v.kind_ = Kind::Text;
  // A new node starts with refs at 1 (Node's default), owned by `v`.
  v.u_.text = new TextNode();
  v.u_.text->text = std::move(s);
  return v;
}

Value Value::list(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::List;
  v.u_.list = new ListNode();
  // Weights and depths are counted while `items` still holds the values, before they move into the
  // node. A list of two ints weighs 16 + 16 + 16 = 48, has max_child_depth 0 and deep_count 2, and
  // so has depth 1.
  for (const Value& item : items) v.u_.list->count_added(item.weight(), item.depth());
  v.u_.list->items = std::move(items);
  return v;
}

Value Value::dict() { return dict(std::vector<DictEntry>{}); }

Value Value::dict(std::vector<DictEntry> entries) {
  Value v;
  v.kind_ = Kind::Dict;
  v.u_.dict = new DictNode();
  // Each entry adds its key's bytes on top of its value's weight. For example, {"ab": 1} weighs 16
  // + 2 + 16 = 34.
  for (const DictEntry& e : entries) v.u_.dict->count_added(e.key.size() + e.value.weight(), e.value.depth());
  v.u_.dict->entries = std::move(entries);
  return v;
}

double Value::to_double() const {
  switch (kind_) {
    case Kind::Int: return static_cast<double>(u_.i);
    case Kind::UInt: return static_cast<double>(u_.u);
    case Kind::Float: return u_.f;
    // Non-numbers read as 0.
    default: return 0;
  }
}

// These read the union without checking the kind, so the caller must have tested the kind first.
const std::string& Value::text() const { return u_.text->text; }
const std::vector<Value>& Value::items() const { return u_.list->items; }
const std::vector<DictEntry>& Value::entries() const { return u_.dict->entries; }

std::size_t Value::find_key(std::string_view key, Meter& meter) const { return u_.dict->find(key, meter); }

ListNode& Value::list_mut(Meter& meter) {
  // A node shared with other values is cloned, so the change is seen only through this value. The
  // clone copies the item Values, which retains their nodes instead of copying them, so the charge
  // is one step per item. The weight and depth counts carry over with the copy. The old node's
  // count stays at 1 or more.
  if (u_.list->refs > 1) {
    meter.step(u_.list->items.size());
    auto* copy = new ListNode(*u_.list);
    copy->refs = 1;
    --u_.list->refs;
    u_.list = copy;
  }
  return *u_.list;
}

DictNode& Value::dict_mut(Meter& meter) {
  if (u_.dict->refs > 1) {
    meter.step(u_.dict->entries.size());
    auto* copy = new DictNode(*u_.dict);
    copy->refs = 1;
    --u_.dict->refs;
    u_.dict = copy;
  }
  return *u_.dict;
}

// These are cached depths, so the call costs nothing. A list of scalars is 1, and a list holding
// such a list is 2.
std::uint32_t Value::depth() const {
  switch (kind_) {
    case Kind::List: return 1 + u_.list->max_child_depth;
    case Kind::Dict: return 1 + u_.dict->max_child_depth;
    default: return 0;
  }
}

// For example, a scalar weighs 16 and the text "abc" weighs 19. Containers give their cached
// total.
std::uint64_t Value::weight() const {
  switch (kind_) {
    case Kind::Text: return kValueWeight + u_.text->text.size();
    case Kind::List: return u_.list->weight;
    case Kind::Dict: return u_.dict->weight;
    default: return kValueWeight;
  }
}

// Int, UInt and Float compare their raw bits through u_.u. So 0.0 and -0.0 are not identical,
// although equal finds them equal. A false result here says nothing about equality.
bool Value::identical(const Value& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::Null: return true;
    case Kind::Bool: return u_.b == other.u_.b;
    case Kind::Text: return u_.text == other.u_.text;
    case Kind::List: return u_.list == other.u_.list;
    case Kind::Dict: return u_.dict == other.u_.dict;
    default: return u_.u == other.u_.u;
  }
}

// ---- Containers -------------------------------------------------------------------------------

void ContainerNode::count_added(std::uint64_t weight_added, std::uint32_t child_depth) {
  weight += weight_added;
  count_depth(child_depth);
}

void ContainerNode::count_removed(std::uint64_t weight_removed, std::uint32_t child_depth) {
  weight -= weight_removed;
  // Only removing one of the deepest children matters. When the last of them goes, the new maximum
  // is unknown, so rescan is flagged for settle. With max_child_depth 0, all children are scalars
  // and the maximum stays 0. For example, with max 2 and deep_count 2, one removal leaves 1 and no
  // rescan, and the next removal sets rescan.
  if (child_depth == max_child_depth && deep_count > 0 && --deep_count == 0 && max_child_depth > 0) rescan = true;
}

void ContainerNode::count_replaced(std::uint64_t old_weight, std::uint32_t old_depth, std::uint64_t new_weight,
                                   std::uint32_t new_depth) {
  // Removal runs first. If the replaced child was the only deepest one, rescan stays set even when
  // the new child is as deep, and settle then recounts to the same result.
  count_removed(old_weight, old_depth);
  count_added(new_weight, new_depth);
}

void ListNode::set(std::size_t i, Value v, Meter& meter) {
  // The old item's weight and depth are read before it is overwritten. settle runs after the
  // write, so a rescan sees the new item.
  count_replaced(items[i].weight(), items[i].depth(), v.weight(), v.depth());
  items[i] = std::move(v);
  settle(meter);
}

void ListNode::push_back(Value v) {
  count_added(v.weight(), v.depth());
  items.push_back(std::move(v));
}

void ListNode::insert(std::size_t i, Value v) {
  count_added(v.weight(), v.depth());
  // `i` may equal items.size(), which appends.
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), std::move(v));
}

Value ListNode::erase(std::size_t i, Meter& meter) {
  Value out = std::move(items[i]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
  // The charge covers shifting the items after `i`, one step per 16. For example, erasing index 0
  // of 33 items leaves 32 to shift and charges 2.
  meter.step((items.size() - i) / 16);
  count_removed(out.weight(), out.depth());
  settle(meter);
  return out;
}

void ListNode::clear() {
  items.clear();
  // Back to the counts of an empty container: weight 16 and depth counts cleared.
  reset_counts();
}

void ListNode::child_changed(std::size_t i, std::uint64_t old_weight, std::uint32_t old_depth, Meter& meter) {
  // The node cannot see what items[i] was before an in-place change, so the caller passes the old
  // weight and depth.
  count_replaced(old_weight, old_depth, items[i].weight(), items[i].depth());
  settle(meter);
}

// Only the depths are recounted. The weight stays exact through the add and remove counts.
void ListNode::settle(Meter& meter) {
  if (!rescan) return;
  meter.step(items.size());
  restart_depth_count();
  for (const Value& item : items) count_depth(item.depth());
}

std::size_t DictNode::find(std::string_view key, Meter& meter) const {
  // A linear search charged one step per 16 entries, so 40 entries charge 2. Keys are unique, so
  // the first match is the only one.
  meter.step(entries.size() / 16);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].key == key) return i;
  }
  return npos;
}

void DictNode::set(std::string_view key, Value v, Meter& meter) {
  const std::size_t i = find(key, meter);
  // A missing key goes to the end, after all existing keys.
  if (i == npos) {
    append(std::string(key), std::move(v));
    return;
  }
  count_replaced(entries[i].value.weight(), entries[i].value.depth(), v.weight(), v.depth());
  entries[i].value = std::move(v);
  settle(meter);
}

void DictNode::append(std::string key, Value v) {
  // No lookup is done here, so the caller must know the key is absent, as set does.
  count_added(key.size() + v.weight(), v.depth());
  entries.push_back(DictEntry{std::move(key), std::move(v)});
}

std::optional<Value> DictNode::erase(std::string_view key, Meter& meter) {
  const std::size_t i = find(key, meter);
  if (i == npos) return std::nullopt;
  Value out = std::move(entries[i].value);
  // The key's bytes are subtracted along with the value, mirroring what append added.
  count_removed(entries[i].key.size() + out.weight(), out.depth());
  // The last entry fills the gap, which changes the order of the remaining keys. Erasing "a" from
  // a, b, c leaves c, b. The check avoids moving an entry onto itself when it is already last.
  if (i + 1 != entries.size()) entries[i] = std::move(entries.back());
  entries.pop_back();
  settle(meter);
  return out;
}

void DictNode::clear() {
  entries.clear();
  // Back to the counts of an empty container.
  reset_counts();
}

void DictNode::child_changed(std::size_t i, std::uint64_t old_weight, std::uint32_t old_depth, Meter& meter) {
  count_replaced(old_weight, old_depth, entries[i].value.weight(), entries[i].value.depth());
  settle(meter);
}

void DictNode::settle(Meter& meter) {
  if (!rescan) return;
  // Same recount as the list's settle, over the entry values.
  meter.step(entries.size());
  restart_depth_count();
  for (const DictEntry& e : entries) count_depth(e.value.depth());
}

// ---- Semantics --------------------------------------------------------------------------------

bool truthy(const Value& v) {
  // Numbers go through to_double. A UInt is therefore always truthy, and -0.0 is false.
  switch (v.kind()) {
    case Value::Kind::Null: return false;
    case Value::Kind::Bool: return v.as_bool();
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Float: return v.to_double() != 0.0;
    case Value::Kind::Text: return !v.text().empty();
    case Value::Kind::List: return !v.items().empty();
    case Value::Kind::Dict: return !v.entries().empty();
  }
  return false;
}

bool equal(const Value& a, const Value& b, Meter& meter) {
  // Each call charges one step, so comparing nested values charges one per value visited.
  // Differing kinds are unequal, so 1 never equals 1.0.
  meter.step();
  if (a.kind() != b.kind()) return false;
  // Values sharing a node are equal without walking them.
  if (a.identical(b)) return true;
  switch (a.kind()) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return a.as_bool() == b.as_bool();
    case Value::Kind::Int: return a.as_int() == b.as_int();
    case Value::Kind::UInt: return a.as_uint() == b.as_uint();
    // Float == treats 0.0 and -0.0 as equal.
    case Value::Kind::Float: return a.as_float() == b.as_float();
    case Value::Kind::Text:
      meter.bytes(a.text().size());
      return a.text() == b.text();
    case Value::Kind::List: {
      const auto& x = a.items();
      const auto& y = b.items();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!equal(x[i], y[i], meter)) return false;
      }
      return true;
    }
    case Value::Kind::Dict: {
      const auto& x = a.entries();
      const auto& y = b.entries();
      if (x.size() != y.size()) return false;
      // Usually both hold their keys in the same order; look keys up only where they differ.
      for (std::size_t i = 0; i < x.size(); ++i) {
        const Value* other = nullptr;
        if (x[i].key == y[i].key) {
          other = &y[i].value;
        } else {
          // A key out of position costs a linear search of `y`. For example, {a, b} against {b, a}
          // searches twice. The sizes are equal and keys are unique, so finding every key of `x`
          // in `y` means the key sets match.
          meter.step(y.size() / 16);
          for (const DictEntry& e : y) {
            if (e.key == x[i].key) {
              other = &e.value;
              break;
            }
          }
        }
        if (other == nullptr || !equal(x[i].value, *other, meter)) return false;
      }
      return true;
    }
  }
  return false;
}

namespace {

void append_number(std::string& out, const Value& v) {
  // 32 bytes hold the digits and sign of any 64-bit integer, which take at most 20 characters.
  char buf[32];
  if (v.is_int()) {
    auto r = std::to_chars(buf, buf + sizeof buf, v.as_int());
    out.append(buf, r.ptr);
  } else if (v.kind() == Value::Kind::UInt) {
    auto r = std::to_chars(buf, buf + sizeof buf, v.as_uint());
    out.append(buf, r.ptr);
  } else {
    out += vexa::json::number_text(v.as_float());
  }
}

// No meter is charged here.
void append_debug(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: out += "Null"; return;
    case Value::Kind::Bool: out += v.as_bool() ? "Bool(true)" : "Bool(false)"; return;
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Float:
      out += "Number(";
      append_number(out, v);
      out += ')';
      return;
    case Value::Kind::Text:
      out += "String(";
      out += vexa::text::debug_quoted(v.text());
      out += ')';
      return;
    case Value::Kind::List: {
      out += "Array [";
      bool first = true;
      for (const Value& item : v.items()) {
        if (!first) out += ", ";
        first = false;
        append_debug(out, item);
      }
      out += ']';
      return;
    }
    case Value::Kind::Dict: {
      out += "Object {";
      bool first = true;
      for (const DictEntry& e : v.entries()) {
        if (!first) out += ", ";
        first = false;
        out += vexa::text::debug_quoted(e.key);
        out += ": ";
        append_debug(out, e.value);
      }
      out += '}';
      return;
    }
  }
}

// `cap` is the value size bound. After each value is written, the text's length is checked against
// it. Once the text passes the cap, meter.check_size sees the length as the text keeps growing,
// instead of only after the whole value is written.
void append_json(std::string& out, const Value& v, Meter& meter, std::uint64_t cap) {
  meter.step();
  switch (v.kind()) {
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Bool: out += v.as_bool() ? "true" : "false"; break;
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Float: append_number(out, v); break;
    case Value::Kind::Text:
      meter.bytes(v.text().size());
      vexa::json::append_quoted(out, v.text());
      break;
    case Value::Kind::List: {
      out += '[';
      bool first = true;
      for (const Value& item : v.items()) {
        if (!first) out += ',';
        first = false;
        append_json(out, item, meter, cap);
      }
      out += ']';
      break;
    }
    case Value::Kind::Dict: {
      out += '{';
      bool first = true;
      for (const DictEntry& e : v.entries()) {
        if (!first) out += ',';
        first = false;
        vexa::json::append_quoted(out, e.key);
        out += ':';
        append_json(out, e.value, meter, cap);
      }
      out += '}';
      break;
    }
  }
  // Escapes can make the text several times longer than the value's counted size.
  if (out.size() > cap) meter.check_size(out.size());
}

// `depth` counts the lists and dicts above `json`. Only containers are checked against
// kMaxValueDepth, because scalars add no depth.
Value from_json_at(const nlohmann::ordered_json& json, std::uint32_t depth) {
  using nlohmann::detail::value_t;
  switch (json.type()) {
    case value_t::boolean: return Value::boolean(json.get<bool>());
    case value_t::number_integer: return Value::integer(json.get<std::int64_t>());
    case value_t::number_unsigned: return Value::unsigned_integer(json.get<std::uint64_t>());
    // A non-finite float becomes null through Value::number.
    case value_t::number_float: return Value::number(json.get<double>());
    case value_t::string: return Value::text(json.get<std::string>());
    case value_t::array: {
      if (depth >= kMaxValueDepth) fail("Value nests deeper than 128 levels of lists and dicts");
      std::vector<Value> items;
      items.reserve(json.size());
      for (const auto& item : json) items.push_back(from_json_at(item, depth + 1));
      return Value::list(std::move(items));
    }
    case value_t::object: {
      if (depth >= kMaxValueDepth) fail("Value nests deeper than 128 levels of lists and dicts");
      // The keys of a JSON object are unique already.
      std::vector<DictEntry> entries;
      entries.reserve(json.size());
      for (const auto& [key, item] : json.items()) entries.push_back(DictEntry{key, from_json_at(item, depth + 1)});
      return Value::dict(std::move(entries));
    }
    // JSON null and any other JSON kind become null.
    default: return Value();
  }
}

}  // namespace

std::string debug_form(const Value& v) {
  std::string out;
  append_debug(out, v);
  return out;
}

std::string json_text(const Value& v, Meter& meter) {
  std::string out;
  // The cap is the meter's value size bound, the same one that bounds a single value.
  append_json(out, v, meter, meter.limits().max_value_size);
  return out;
}

const char* type_name(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "None";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Int:
    // Int and UInt both show as int, so a program sees a single integer type.
    case Value::Kind::UInt: return "int";
    case Value::Kind::Float: return "float";
    case Value::Kind::Text: return "str";
    case Value::Kind::List: return "list";
    case Value::Kind::Dict: return "dict";
  }
  return "value";
}

// The top value starts at depth 0.
Value from_json(const nlohmann::ordered_json& json) { return from_json_at(json, 0); }

nlohmann::ordered_json to_json(const Value& v) {
  using nlohmann::ordered_json;
  switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return v.as_bool();
    case Value::Kind::Int:
      // Non-negative integers are held unsigned, as the system's JSON values hold them.
      if (v.as_int() >= 0) return static_cast<std::uint64_t>(v.as_int());
      return v.as_int();
    case Value::Kind::UInt: return v.as_uint();
    case Value::Kind::Float: return v.as_float();
    case Value::Kind::Text: return v.text();
    case Value::Kind::List: {
      // Reserving makes room for every item before the conversions are appended one at a time.
      ordered_json out = ordered_json::array();
      auto& array = out.get_ref<ordered_json::array_t&>();
      array.reserve(v.items().size());
      for (const Value& item : v.items()) array.push_back(to_json(item));
      return out;
    }
    case Value::Kind::Dict: {
      ordered_json out = ordered_json::object();
      // The keys are unique already: append to the member vector directly instead of looking each
      // key up again.
      using Pair = ordered_json::object_t::value_type;
      std::vector<Pair>& members = out.get_ref<ordered_json::object_t&>();
      members.reserve(v.entries().size());
      for (const DictEntry& e : v.entries()) members.emplace_back(e.key, to_json(e.value));
      return out;
    }
  }
  return nullptr;
}

}  // namespace domobridge::util::python_sandbox
