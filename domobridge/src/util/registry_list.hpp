#pragma once
// Home Assistant's area, device and entity registry lists as compact records, read straight from the
// text of the list command's result without building a JSON tree of every entry. The area search and
// the overview read only a few texts of each entry.
//
// Lenient reading, as everywhere in the tools: a member that is missing or not a text reads as the
// empty text (and is not a text), an entry that is not an object as one without members, a result
// that is JSON but not a list as an empty list. When an object names a member twice, the last value
// counts (as the JSON tree does).
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>


namespace domobridge::util {

// One member of an entry that the tools read.
struct RegistryText {
  std::string_view text;  // "" when missing or not a text
  bool is_text = false;
};

struct AreaEntry {
  RegistryText area_id, name;
};

struct DeviceEntry {
  RegistryText id, area_id;
};

struct EntityEntry {
  RegistryText entity_id, area_id, device_id;
};

template <class Entry>
class RegistryList {
 public:
  RegistryList();
  ~RegistryList();
  RegistryList(RegistryList&&) noexcept;
  RegistryList& operator=(RegistryList&&) noexcept;

  // Bytes kept readable after the end of the text that `read` takes.
  static constexpr std::size_t kPadding = 64;

  // The list in the text of a command's result, read without a JSON tree; at least kPadding bytes
  // after its end must be readable. Nothing when the reader refuses the text: it is no single JSON
  // value, nests arrays and objects 128 levels deep or deeper, or holds what this reader leaves to the
  // general JSON parser (numbers beyond 64 bits); the caller then reads the result's JSON tree, which
  // decides between a failure and `of_tree`.
  static std::optional<RegistryList> read(std::string_view bytes);

  // The list of a JSON value (not a list: no entries).
  static RegistryList of_tree(const nlohmann::ordered_json& list);

  std::span<const Entry> entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.cbegin(); }
  auto end() const { return entries_.cend(); }

 private:
  // The texts the entries point into; on the heap, so that moving the list moves no text.
  std::unique_ptr<std::string> texts_;
  std::vector<Entry> entries_;
};

using AreaRegistry = RegistryList<AreaEntry>;
using DeviceRegistry = RegistryList<DeviceEntry>;
using EntityRegistry = RegistryList<EntityEntry>;

}  // namespace domobridge::util
