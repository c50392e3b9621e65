#pragma once
// Commands of Home Assistant's zones kept in storage ("zone/list|create|update|delete"), the zones
// addressed by their storage id under `zone_id`.
#include <optional>
#include <string>
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

using Json = nlohmann::ordered_json;

inline Command zone_list() { return bare("zone/list"); }

// "zone/create": name, latitude, longitude, radius, passive, then icon when given.
inline Command zone_create(std::string_view name, double latitude, double longitude, double radius, bool passive,
                           const std::optional<std::string>& icon) {
  Command c{"zone/create", Json::object()};
  c.params["name"] = name;
  c.params["latitude"] = latitude;
  c.params["longitude"] = longitude;
  c.params["radius"] = radius;
  c.params["passive"] = passive;
  if (icon) c.params["icon"] = *icon;
  return c;
}

// "zone/update": zone_id, then the changed fields in their order.
inline Command zone_update(std::string_view zone_id, const Json& fields) {
  Command c{"zone/update", Json{{"zone_id", zone_id}}};
  if (fields.is_object())
    for (const auto& [key, value] : fields.items()) c.params[key] = value;
  return c;
}

inline Command zone_delete(std::string_view zone_id) { return {"zone/delete", Json{{"zone_id", zone_id}}}; }

}  // namespace domobridge::ha::commands
