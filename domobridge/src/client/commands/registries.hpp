#pragma once
// Commands of Home Assistant's area, floor, label and category registries
// ("config/<registry>_registry/list|create|update|delete"). Optional members are sent only when
// given; where a registry clears a member with null, an empty text is sent as null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/command.hpp"

namespace domobridge::ha::commands {

using Json = nlohmann::ordered_json;
using OptText = std::optional<std::string>;
using OptTexts = std::optional<std::vector<std::string>>;

namespace detail {

// The member is sent only when given.
template <class T>
void put(Json& params, const char* name, const std::optional<T>& value) {
  if (value) params[name] = *value;
}

// "config/<registry>_registry/create", or "config/<registry>_registry/update" when the item's id is
// given.
inline std::string create_or_update(std::string_view registry, const OptText& id) {
  return "config/" + std::string(registry) + (id ? "_registry/update" : "_registry/create");
}

// An empty text clears the member: it is sent as null.
inline void put_text_or_null(Json& params, const char* name, const OptText& value) {
  if (!value) return;
  params[name] = value->empty() ? Json(nullptr) : Json(*value);
}

}  // namespace detail

// ---- areas ----

struct AreaFields {
  OptText name;        // sent unchanged, an empty text included
  OptTexts aliases;
  OptTexts labels;
  OptText floor_id;    // empty: null
  OptText icon;        // empty: null
  OptText picture;     // empty: null
};

inline Command area_list() { return bare("config/area_registry/list"); }

// "config/area_registry/create", or "/update" when an area id is given (area_id first); then name,
// aliases, labels, floor_id, icon, picture.
inline Command area_set(const OptText& area_id, const AreaFields& f) {
  Command c = bare(detail::create_or_update("area", area_id));
  detail::put(c.params, "area_id", area_id);
  detail::put(c.params, "name", f.name);
  detail::put(c.params, "aliases", f.aliases);
  detail::put(c.params, "labels", f.labels);
  detail::put_text_or_null(c.params, "floor_id", f.floor_id);
  detail::put_text_or_null(c.params, "icon", f.icon);
  detail::put_text_or_null(c.params, "picture", f.picture);
  return c;
}

inline Command area_delete(std::string_view area_id) {
  return {"config/area_registry/delete", Json{{"area_id", area_id}}};
}

// ---- floors ----

struct FloorFields {
  OptText name;  // sent unchanged
  std::optional<std::int32_t> level;
  OptTexts aliases;
  OptText icon;  // empty: null
};

inline Command floor_list() { return bare("config/floor_registry/list"); }

// "config/floor_registry/create", or "/update" when a floor id is given (floor_id first); then name,
// level, aliases, icon.
inline Command floor_set(const OptText& floor_id, const FloorFields& f) {
  Command c = bare(detail::create_or_update("floor", floor_id));
  detail::put(c.params, "floor_id", floor_id);
  detail::put(c.params, "name", f.name);
  detail::put(c.params, "level", f.level);
  detail::put(c.params, "aliases", f.aliases);
  detail::put_text_or_null(c.params, "icon", f.icon);
  return c;
}

inline Command floor_delete(std::string_view floor_id) {
  return {"config/floor_registry/delete", Json{{"floor_id", floor_id}}};
}

// ---- labels ----

struct LabelFields {
  OptText color;        // texts sent unchanged, an empty text included
  OptText icon;
  OptText description;
};

inline Command label_list() { return bare("config/label_registry/list"); }

// "config/label_registry/create", or "/update" when a label id is given; name first, then label_id,
// color, icon, description.
inline Command label_set(std::string_view name, const OptText& label_id, const LabelFields& f) {
  Command c{detail::create_or_update("label", label_id), Json{{"name", name}}};
  detail::put(c.params, "label_id", label_id);
  detail::put(c.params, "color", f.color);
  detail::put(c.params, "icon", f.icon);
  detail::put(c.params, "description", f.description);
  return c;
}

inline Command label_delete(std::string_view label_id) {
  return {"config/label_registry/delete", Json{{"label_id", label_id}}};
}

// ---- categories (each belongs to a scope, which Home Assistant requires on every command) ----

inline Command category_list(std::string_view scope) {
  return {"config/category_registry/list", Json{{"scope", scope}}};
}

// "config/category_registry/create" (name, scope, icon) or, with a category id, "/update" (name,
// scope, category_id, icon); icon only when given.
inline Command category_set(std::string_view scope, std::string_view name, const OptText& category_id,
                            const OptText& icon) {
  Command c{detail::create_or_update("category", category_id), Json{{"name", name}, {"scope", scope}}};
  detail::put(c.params, "category_id", category_id);
  detail::put(c.params, "icon", icon);
  return c;
}

inline Command category_delete(std::string_view scope, std::string_view category_id) {
  return {"config/category_registry/delete", Json{{"scope", scope}, {"category_id", category_id}}};
}

}  // namespace domobridge::ha::commands
