#pragma once
// Home Assistant's state list (GET /api/states) as compact records, read straight from the bytes of
// the answer without building a JSON tree of every state. The search, overview and deep-search tools
// read only a few texts of each state; the few states that reach an answer are parsed on their own,
// from their own text, so that their members keep Home Assistant's order.
//
// Lenient reading, as everywhere in the tools: a member that is missing or not a text reads as the
// empty text, a state that is not an object as one without members, an answer that is JSON but not a
// list as an empty list. When an object names a member twice, the last value counts (as the JSON
// tree does).
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace domobridge::util {

struct StateRecord {
  std::string_view entity_id;      // "" when missing or not a text
  std::string_view state;          // the `state` text; "" when missing or not a text
  std::string_view friendly_name;  // `friendly_name` of `attributes`; "" when missing or not a text
  std::string_view device_class;   // `device_class` of `attributes`; "" when missing or not a text
  std::string_view attribute_id;   // `id` of `attributes` (an automation's configuration id)
  bool has_entity_id = false;      // `entity_id` is a text (possibly empty)
  bool state_is_text = false;
  bool has_friendly_name = false;  // `attributes` is an object whose `friendly_name` is a text
  bool has_attribute_id = false;   // `attributes` is an object whose `id` is a text

  // Where the whole state comes from: its JSON text in the answer, or a value of a JSON tree.
  std::string_view json_text;
  const nlohmann::ordered_json* json_value = nullptr;
};

// The whole state as a JSON value, members in Home Assistant's order.
nlohmann::ordered_json state_json(const StateRecord& record);

class StateList {
 public:
  StateList();
  ~StateList();
  StateList(StateList&&) noexcept;
  StateList& operator=(StateList&&) noexcept;

  // The list in the bytes of Home Assistant's answer, read without a JSON tree; the list takes the
  // bytes. Nothing, with the bytes left in `body`, when the reader refuses them: they are not JSON,
  // nest arrays and objects deeper than 128 levels, or hold what this reader leaves to the general
  // JSON parser (numbers beyond 64 bits, a byte-order mark); the caller then parses them as a tree,
  // which decides between an error and `of_tree`.
  static std::optional<StateList> read(std::string& body);

  // The list of a parsed answer, which the list keeps.
  static StateList of_tree(nlohmann::ordered_json states);

  // The list of a JSON value that the caller holds; the records refer to it, so it must outlive the
  // list.
  static StateList view_of(const nlohmann::ordered_json& states);

  std::span<const StateRecord> records() const { return records_; }
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const StateRecord& operator[](std::size_t i) const { return records_[i]; }
  auto begin() const { return records_.cbegin(); }
  auto end() const { return records_.cend(); }

  // The parsers of one reading (defined where the list is read).
  struct Parsers;

 private:
  bool read_records(Parsers& parsers);

  // What the records point into; on the heap, so that moving the list moves no text.
  struct Storage;
  std::unique_ptr<Storage> storage_;
  std::vector<StateRecord> records_;
};

}  // namespace domobridge::util
