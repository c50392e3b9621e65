/*
 * Builds the compact JSON summaries of an entity's state and of its registry entry that the search
 * and entity tools return. Both functions read their input only through member and text_member_or,
 * so an absent member falls back to a default instead of failing.
 */
#include "tools/response.hpp"

#include <nlohmann/json.hpp>

#include "util/json_members.hpp"

namespace domobridge::tools {
namespace {

using json = nlohmann::ordered_json;
using util::member;
using util::text_member_or;

}  // namespace

json entity_summary(const json& state, std::uint32_t score, std::string_view match_type, bool include_attributes) {
  const std::string id = text_member_or(state, "entity_id", "");
  // The domain is the id up to its first '.', so an id with no '.' is its own domain.
  const std::string domain = id.substr(0, id.find('.'));
  const json* attributes_member = member(state, "attributes");
  // A missing attributes member behaves as an empty object, so the friendly name lookup and the
  // essential set below come out empty.
  const json attributes = attributes_member ? *attributes_member : json::object();

  json out = json::object();
  out["entity_id"] = id;
  const json* friendly = member(attributes, "friendly_name");
  // Without a friendly_name, the entity id stands in as the name.
  out["friendly_name"] = friendly ? *friendly : json(id);
  out["domain"] = domain;
  const json* state_member = member(state, "state");
  out["state"] = state_member ? *state_member : json("unknown");
  out["score"] = score;
  out["match_type"] = std::string(match_type);
  if (include_attributes) {
    out["attributes"] = attributes;
  } else {
    json essential = json::object();
    for (const char* name : {"unit_of_measurement", "device_class", "icon", "area_id"})
      if (const json* v = member(attributes, name)) essential[name] = *v;
    out["essential_attributes"] = std::move(essential);
  }
  return out;
}

json entity_registry_summary(const json& entry) {
  json out = json::object();
  for (const char* name : {"entity_id", "name", "original_name", "icon", "area_id", "disabled_by", "hidden_by"}) {
    const json* v = member(entry, name);
    // Absent fields are written as null, so every registry summary carries the same seven keys.
    out[name] = v ? *v : json(nullptr);
  }
  const json* aliases = member(entry, "aliases");
  out["aliases"] = aliases ? *aliases : json::array();
  const json* labels = member(entry, "labels");
  out["labels"] = labels ? *labels : json::array();
  const json* categories = member(entry, "categories");
  out["categories"] = categories ? *categories : json::object();
  return out;
}

}  // namespace domobridge::tools
