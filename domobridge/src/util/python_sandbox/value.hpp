#pragma once
// The sandbox's values: JSON values whose lists, dicts and texts are shared between copies and
// copied only when one copy is about to change (copy on write). A program sees every read as a
// copy, and a copy costs one reference count, so reading `config['views'][0]['cards'][i]` in a
// loop never copies the configuration.
//
// Every list and dict keeps its size and nesting depth up to date as it changes, so the bounds of
// a run are checked without walking the value. Reference counts are not atomic: a value belongs to
// one run, on one thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace domobridge::util::python_sandbox {

class Meter;
struct TextNode;
struct ListNode;
struct DictNode;
struct DictEntry;

// Size counted for every value, on top of the bytes of its texts and keys.
inline constexpr std::uint64_t kValueWeight = 16;

class Value {
 public:
  // Int holds every integer of the signed 64-bit range; UInt only unsigned integers above it,
  // which can come from the configuration. Float is always finite.
  enum class Kind : std::uint8_t { Null, Bool, Int, UInt, Float, Text, List, Dict };

  Value() noexcept : kind_(Kind::Null) { u_.i = 0; }
  Value(const Value& other) noexcept : kind_(other.kind_), u_(other.u_) { retain(); }
  Value(Value&& other) noexcept : kind_(other.kind_), u_(other.u_) {
    other.kind_ = Kind::Null;
    other.u_.i = 0;
  }
  Value& operator=(const Value& other) noexcept;
  Value& operator=(Value&& other) noexcept;
  ~Value() { release(); }

  static Value boolean(bool b);
  static Value integer(std::int64_t i);
  static Value unsigned_integer(std::uint64_t u);
  // A non-finite float is null, as everywhere in the sandbox.
  static Value number(double d);
  static Value text(std::string s);
  static Value list(std::vector<Value> items = {});
  static Value dict();
  // The keys must be unique.
  static Value dict(std::vector<DictEntry> entries);

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool is_null() const { return kind_ == Kind::Null; }
  [[nodiscard]] bool is_bool() const { return kind_ == Kind::Bool; }
  // An integer in the signed 64-bit range.
  [[nodiscard]] bool is_int() const { return kind_ == Kind::Int; }
  [[nodiscard]] bool is_number() const { return kind_ == Kind::Int || kind_ == Kind::UInt || kind_ == Kind::Float; }
  [[nodiscard]] bool is_text() const { return kind_ == Kind::Text; }
  [[nodiscard]] bool is_list() const { return kind_ == Kind::List; }
  [[nodiscard]] bool is_dict() const { return kind_ == Kind::Dict; }

  [[nodiscard]] bool as_bool() const { return u_.b; }
  [[nodiscard]] std::int64_t as_int() const { return u_.i; }
  [[nodiscard]] std::uint64_t as_uint() const { return u_.u; }
  [[nodiscard]] double as_float() const { return u_.f; }
  // Any number as a 64-bit float.
  [[nodiscard]] double to_double() const;

  [[nodiscard]] const std::string& text() const;
  [[nodiscard]] const std::vector<Value>& items() const;
  [[nodiscard]] const std::vector<DictEntry>& entries() const;

  // Position of `key` in a dict, or DictNode::npos.
  [[nodiscard]] std::size_t find_key(std::string_view key, Meter& meter) const;

  // The list or dict node, made private to this value first (copied when shared); the copy's cost
  // is charged to `meter`.
  ListNode& list_mut(Meter& meter);
  DictNode& dict_mut(Meter& meter);

  // Nesting depth: 0 for scalars and texts, 1 for a list or dict of scalars.
  [[nodiscard]] std::uint32_t depth() const;
  // Size as the bounds count it: kValueWeight per value plus the bytes of texts and keys.
  [[nodiscard]] std::uint64_t weight() const;

  // True when both are the same scalar or share the same text, list or dict; a cheap test that
  // implies equality.
  [[nodiscard]] bool identical(const Value& other) const;

 private:
  void retain() const noexcept;
  void release() noexcept;

  Kind kind_;
  union Payload {
    bool b;
    std::int64_t i;
    std::uint64_t u;
    double f;
    TextNode* text;
    ListNode* list;
    DictNode* dict;
  } u_;
};

struct DictEntry {
  std::string key;
  Value value;
};

// Shared part of every text, list and dict.
struct Node {
  std::uint32_t refs = 1;
};

struct TextNode : Node {
  std::string text;
};

// Size and depth bookkeeping of a list or dict: the deepest child's depth and how many children
// reach it, so that removing one of several deepest children costs nothing; only removing the last
// of them rescans the children.
struct ContainerNode : Node {
  std::uint64_t weight = kValueWeight;
  std::uint32_t max_child_depth = 0;
  std::uint32_t deep_count = 0;
  bool rescan = false;

  void count_added(std::uint64_t weight_added, std::uint32_t child_depth);
  void count_removed(std::uint64_t weight_removed, std::uint32_t child_depth);
  // A child's weight and depth went from the old ones to the new ones.
  void count_replaced(std::uint64_t old_weight, std::uint32_t old_depth, std::uint64_t new_weight,
                      std::uint32_t new_depth);
  // Counts one more child of this depth towards the deepest children.
  void count_depth(std::uint32_t child_depth) {
    if (child_depth > max_child_depth) {
      max_child_depth = child_depth;
      deep_count = 1;
    } else if (child_depth == max_child_depth) {
      ++deep_count;
    }
  }
  // Forgets the depths counted, before the children are counted again (or after they are all gone).
  void restart_depth_count() {
    rescan = false;
    max_child_depth = deep_count = 0;
  }
  // The bookkeeping of a container without children.
  void reset_counts() {
    weight = kValueWeight;
    restart_depth_count();
  }
};

struct ListNode : ContainerNode {
  // Reorder freely (sort, reverse); change the set of items only through the functions below.
  std::vector<Value> items;

  void set(std::size_t i, Value v, Meter& meter);
  void push_back(Value v);
  void insert(std::size_t i, Value v);
  Value erase(std::size_t i, Meter& meter);
  void clear();
  // After items[i] was changed in place: it had `old_weight` and `old_depth`.
  void child_changed(std::size_t i, std::uint64_t old_weight, std::uint32_t old_depth, Meter& meter);
  void settle(Meter& meter);
};

struct DictNode : ContainerNode {
  std::vector<DictEntry> entries;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  [[nodiscard]] std::size_t find(std::string_view key, Meter& meter) const;
  // Replaces the value of an existing key in place, or appends the key.
  void set(std::string_view key, Value v, Meter& meter);
  void append(std::string key, Value v);
  // Removes the key by moving the last entry into its place; gives the removed value.
  std::optional<Value> erase(std::string_view key, Meter& meter);
  void clear();
  void child_changed(std::size_t i, std::uint64_t old_weight, std::uint32_t old_depth, Meter& meter);
  void settle(Meter& meter);
};

// The position a list index names in a list of `size` items, a negative index counting from the
// end; none when it falls outside the list.
inline std::optional<std::size_t> list_position(std::int64_t index, std::size_t size) {
  const auto length = static_cast<std::int64_t>(size);
  const std::int64_t at = index < 0 ? index + length : index;
  if (at < 0 || at >= length) return std::nullopt;
  return static_cast<std::size_t>(at);
}

// Truthiness for if, while, not, and, or.
bool truthy(const Value& v);
// Equality of values: same kind and same value; integers never equal floats; dict order ignored.
bool equal(const Value& a, const Value& b, Meter& meter);
// How messages show a value: Null, Bool(true), Number(1.5), String("x"), Array [..], Object {..}.
std::string debug_form(const Value& v);
// Compact JSON text, as the system's JSON writer prints it; fails past the value size bound.
std::string json_text(const Value& v, Meter& meter);
// The type name a program would use: None, bool, int, float, str, list, dict.
const char* type_name(const Value& v);

// Conversions at the sandbox's edge. from_json fails (SandboxFailure) for a value nested deeper
// than kMaxValueDepth.
Value from_json(const nlohmann::ordered_json& json);
nlohmann::ordered_json to_json(const Value& v);

}  // namespace domobridge::util::python_sandbox
