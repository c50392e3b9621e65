/*
 * Lists, sets and removes Home Assistant "group." entities. Listing fetches every state, keeps
 * those whose entity id begins with "group.", turns each into a flat summary and stable-sorts the
 * summaries by lower-cased friendly name. Setting first runs the field checks in check_set, before
 * any request is sent, then calls group.set with only the fields the caller gave and reports which
 * were sent; removal calls group.remove. Both can then wait for the entity to appear or vanish,
 * and a failed wait only adds a warning to a success. A failing REST call comes back as a failure,
 * while a refused field comes back as an ordinary error-response value.
 */
#include "tools/config/groups.hpp"

#include <algorithm>
#include <string>

#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/fuzzy_search.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"

namespace domobridge::tools::groups {
namespace {

using util::member;

constexpr std::string_view kPrefix = "group.";

// Gives a copy of member `name`, or `fallback` when `object` is null or lacks that member;
// summarize passes null for attributes that are not an object, so each attribute field then takes
// its fallback.
Json copy_or(const Json* object, std::string_view name, Json fallback) {
  const Json* v = object ? member(*object, name) : nullptr;
  return v ? *v : std::move(fallback);
}

// The text a group sorts by.
std::string sort_key(const Json& summary) {
  // Only a string friendly name is used; a missing or non-string one falls back to the entity id
  // text. For example, "Kitchen" sorts as "kitchen", ahead of "Living Room".
  const Json* name = member(summary, "friendly_name");
  if (name && name->is_string()) return util::to_lower(name->get_ref<const std::string&>());
  return util::to_lower(util::text_member(summary, "entity_id"));
}

// Shared by set and remove: a validation error whose details hold the rejected object_id.
Json invalid_object_id(const std::string& object_id, std::string_view message) {
  Json details = Json::object();
  details["object_id"] = object_id;
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, message,
                        {"Provide object_id without 'group.' prefix or dots"}, details);
}

// `more` is merged into the details after object_id, so provided_ops sits next to it.
Json set_refused(const std::string& object_id, std::string_view message, std::string suggestion,
                 Json more = Json::object()) {
  Json details = Json::object();
  details["object_id"] = object_id;
  util::merge_object_fields(details, more);
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, message, {std::move(suggestion)}, details);
}

// The first refusal of the call's fields, before anything is sent.
std::optional<Json> check_set(const params::SetGroupParams& p) {
  // A dot anywhere is refused, so "group.kitchen" and "a.b" both fail before the operation checks
  // run.
  if (p.object_id.find('.') != std::string::npos)
    return invalid_object_id(p.object_id,
                             "Invalid object_id: '" + p.object_id + "'. Do not include 'group.' prefix or dots.");
  // Collects which of the three exclusive operations were given; entities together with
  // remove_entities gives Got: ["entities", "remove_entities"], and both names go into
  // provided_ops.
  std::vector<std::string> given;
  if (p.entities) given.emplace_back("entities");
  if (p.add_entities) given.emplace_back("add_entities");
  if (p.remove_entities) given.emplace_back("remove_entities");
  if (given.size() > 1) {
    std::vector<std::string> quoted;
    for (const auto& name : given) quoted.push_back("\"" + name + "\"");
    return set_refused(p.object_id,
                       "Only one of entities, add_entities, or remove_entities can be provided. Got: [" +
                           util::join(quoted, ", ") + "]",
                       "Use only one of: entities, add_entities, or remove_entities", Json{{"provided_ops", given}});
  }
  // An empty entities or add_entities list is refused, but an empty remove_entities list passes.
  if (p.entities && p.entities->empty())
    return set_refused(p.object_id, "Entities list cannot be empty", "Provide at least one entity ID in the entities list");
  if (p.add_entities && p.add_entities->empty())
    return set_refused(p.object_id, "add_entities list cannot be empty",
                       "Provide at least one entity ID in the add_entities list");
  return std::nullopt;
}

// object_id is always put in the data, other fields only when given; the key order here is also
// the order of updated_fields in set_group.
Json set_service_data(const params::SetGroupParams& p) {
  Json data = Json::object();
  data["object_id"] = p.object_id;
  if (p.name) data["name"] = *p.name;
  if (p.icon) data["icon"] = *p.icon;
  if (p.all) data["all"] = *p.all;
  if (p.entities) data["entities"] = *p.entities;
  if (p.add_entities) data["add_entities"] = *p.add_entities;
  if (p.remove_entities) data["remove_entities"] = *p.remove_entities;
  return data;
}

}  // namespace

std::vector<Json> summarize_group_states(const Json& states) {
  std::vector<Json> out;
  for (const Json& state : util::as_list(states)) {
    const Json* id = member(state, "entity_id");
    // Skips any state with no string entity_id or with one not starting with "group."; object_id
    // is what follows the prefix, so "group.kitchen" gives "kitchen".
    if (!id || !id->is_string() || !id->get_ref<const std::string&>().starts_with(kPrefix)) continue;
    const std::string& entity_id = id->get_ref<const std::string&>();
    const Json* attributes = member(state, "attributes");
    // An attributes member that is not an object is treated as absent.
    if (attributes && !attributes->is_object()) attributes = nullptr;
    Json s = Json::object();
    s["entity_id"] = entity_id;
    s["object_id"] = entity_id.substr(kPrefix.size());
    s["state"] = copy_or(&state, "state", nullptr);
    s["friendly_name"] = copy_or(attributes, "friendly_name", nullptr);
    s["icon"] = copy_or(attributes, "icon", nullptr);
    // entity_ids is read from the attributes' "entity_id" member and defaults to an empty array;
    // the other missing fields become null.
    s["entity_ids"] = copy_or(attributes, "entity_id", Json::array());
    s["all"] = copy_or(attributes, "all", nullptr);
    s["order"] = copy_or(attributes, "order", nullptr);
    out.push_back(std::move(s));
  }
  return out;
}

bool friendly_name_order_is_less(const Json& a, const Json& b) { return sort_key(a) < sort_key(b); }

vexa::Result<Json> set_group(const ToolHandles& h, const params::SetGroupParams& p, std::chrono::milliseconds wait) {
  // A refusal is returned as the tool's answer, not as a failure.
  if (auto refused = check_set(p)) return *refused;
  const Json data = set_service_data(p);
  auto answer = h.rest.call_service("group", "set", data);
  if (!answer) return vexa::fail(answer.error());

  const std::string entity_id = std::string(kPrefix) + p.object_id;
  std::vector<std::string> updated_fields;
  // updated_fields lists every sent key except object_id.
  for (const auto& [key, value] : data.items())
    if (key != "object_id") updated_fields.push_back(key);
  // "created" is reported only when a full entities list comes without name, add_entities or
  // remove_entities; the service call is the same either way.
  const bool created = p.entities && !p.name && !p.add_entities && !p.remove_entities;
  const std::string past = created ? "created" : "updated";

  Json out = Json::object();
  out["entity_id"] = entity_id;
  out["object_id"] = p.object_id;
  out["updated_fields"] = updated_fields;
  out["message"] = "Successfully " + past + " group: " + entity_id;
  // The group is stored: a wait that cannot tell is a warning, never a failure inviting a repeat.
  if (p.wait) util::warn_unless_registered(h.rest, entity_id, wait, h.clock, h.cancelled, "Group", past, out);
  return success_response(std::move(out));
}

vexa::Result<Json> remove_group(const ToolHandles& h, const params::RemoveGroupParams& p,
                                std::chrono::milliseconds wait) {
  // remove checks only for dots.
  if (p.object_id.find('.') != std::string::npos)
    return invalid_object_id(p.object_id, "Invalid object_id: '" + p.object_id + "'. Do not include 'group.' prefix.");
  auto answer = h.rest.call_service("group", "remove", Json{{"object_id", p.object_id}});
  if (!answer) return vexa::fail(answer.error());

  const std::string entity_id = std::string(kPrefix) + p.object_id;
  Json out = Json::object();
  out["entity_id"] = entity_id;
  out["object_id"] = p.object_id;
  out["message"] = "Successfully removed group: " + entity_id;
  // The removal has already been done, so a wait that cannot confirm it only adds a warning to
  // `out`.
  if (p.wait) util::warn_unless_removed(h.rest, entity_id, wait, h.clock, h.cancelled, out);
  return success_response(std::move(out));
}

}  // namespace domobridge::tools::groups

namespace domobridge::tools {

using groups::Json;

BodyResult run_ha_config_list_groups(const ToolHandles& h, params::ListGroupsParams&&) {
  auto states = h.rest.get_states();
  if (!states) return vexa::fail(states.error());
  std::vector<Json> summaries = groups::summarize_group_states(*states);
  // stable_sort keeps the states' order among groups with equal sort keys.
  std::stable_sort(summaries.begin(), summaries.end(), groups::friendly_name_order_is_less);
  const std::size_t count = summaries.size();
  Json data = Json::object();
  data["count"] = count;
  data["groups"] = std::move(summaries);
  data["message"] = "Found " + std::to_string(count) + " group(s)";
  return success_response(std::move(data));
}

// Both set and remove run with the default kGroupWait.
BodyResult run_ha_config_set_group(const ToolHandles& h, params::SetGroupParams&& p) { return groups::set_group(h, p); }

BodyResult run_ha_config_remove_group(const ToolHandles& h, params::RemoveGroupParams&& p) {
  return groups::remove_group(h, p);
}

}  // namespace domobridge::tools
