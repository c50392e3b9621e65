#pragma once
// Lenient reading of the JSON that Home Assistant sends: a member that is missing or of another kind
// reads as nothing, an empty text or an empty list, so that odd data never fails a tool.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace domobridge::util {

// The member of that name, or null when `object` is not an object or has no such member.
inline const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// The member's text, or an empty text when it is missing or not a string.
inline std::string_view text_member(const nlohmann::ordered_json& object, std::string_view name) {
  const nlohmann::ordered_json* v = member(object, name);
  return (v && v->is_string()) ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

// The member's text, or `fallback` when it is missing or not a string (an empty text is kept).
inline std::string text_member_or(const nlohmann::ordered_json& object, std::string_view name,
                                  std::string_view fallback) {
  const nlohmann::ordered_json* v = member(object, name);
  return (v && v->is_string()) ? v->get<std::string>() : std::string(fallback);
}

// A copy of the member, or null when it is missing.
inline nlohmann::ordered_json copy_member(const nlohmann::ordered_json& object, std::string_view name) {
  const nlohmann::ordered_json* v = member(object, name);
  return v ? *v : nlohmann::ordered_json(nullptr);
}

// The value when it is a list, else an empty list.
inline const nlohmann::ordered_json& as_list(const nlohmann::ordered_json& value) {
  static const nlohmann::ordered_json empty = nlohmann::ordered_json::array();
  return value.is_array() ? value : empty;
}

}  // namespace domobridge::util

namespace domobridge::util {

// Sets each member of `source` on `target`: existing members keep their place, new ones are appended.
// Nothing happens unless both are objects.
inline void merge_object_fields(nlohmann::ordered_json& target, const nlohmann::ordered_json& source) {
  if (!target.is_object() || !source.is_object()) return;
  for (const auto& [key, value] : source.items()) target[key] = value;
}

// The value of a request, or `fallback` when it failed (for sources whose failure a tool tolerates).
template <class Result>
nlohmann::ordered_json value_or(Result&& result, nlohmann::ordered_json fallback) {
  return result ? std::move(*result) : std::move(fallback);
}

// For registry updates that take a text member: sets `field` to the text, or to null when the text
// is empty (which clears it), and describes the change as "<label>='<text>'" or `cleared`. Nothing
// happens when the text is absent.
inline void add_text_change(nlohmann::ordered_json& members, std::vector<std::string>& changes,
                            const std::optional<std::string>& value, std::string_view field, std::string_view label,
                            std::string_view cleared) {
  if (!value) return;
  if (value->empty()) {
    members[std::string(field)] = nullptr;
    changes.emplace_back(cleared);
  } else {
    members[std::string(field)] = *value;
    changes.push_back(std::string(label) + "='" + *value + "'");
  }
}

}  // namespace domobridge::util
