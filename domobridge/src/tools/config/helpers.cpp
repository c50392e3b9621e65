#include "tools/config/helpers.hpp"

#include <string>
#include <vector>

#include "client/commands/config_lists.hpp"
#include "client/commands/helpers.hpp"
#include "client/commands/registry.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/config/helper_payload.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"

namespace domobridge::tools::helpers {
namespace {

namespace commands = ha::commands;
using util::member;
using util::text_member;

// "a", "a and b", "a, b and c".
std::string spoken_list(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? " and " : ", ";
    out += words[i];
  }
  return out;
}

// Sets the entity's icon, area and labels (each only when given) in the entity registry. The helper
// is stored already, so a refusal is a warning in `notes`, not a failure.
void assign_registry(WsPool& ws, const std::string& entity_id, const std::optional<std::string>& icon,
                     const params::SetHelperParams& p, std::string_view verb, Json& notes) {
  Json changes = Json::object();
  if (icon) changes["icon"] = *icon;
  if (p.area_id) changes["area_id"] = *p.area_id;
  if (p.labels) changes["labels"] = *p.labels;
  if (changes.empty()) return;
  auto answer = ws.command(commands::entity_registry_update(entity_id, changes));
  if (answer) return;
  std::vector<std::string> fields;
  for (const auto& [field, value] : changes.items()) fields.push_back(field);
  notes["registry_warning"] = "Helper " + std::string(verb) + " but " + spoken_list(fields) +
                              " could not be assigned: " + answer.error().message;
}

void assign_category(WsPool& ws, const std::string& entity_id, const std::optional<std::string>& category,
                     std::string_view verb, Json& notes) {
  if (!category) return;
  auto answer = ws.command(commands::entity_registry_update(entity_id, Json{{"categories", {{"helpers", *category}}}}));
  if (!answer)
    notes["category_warning"] =
        "Helper " + std::string(verb) + " but failed to set category: " + answer.error().message;
}

// The entity of a tag in the entity registry: the entry of the platform "tag" whose unique_id is the
// tag id. Home Assistant names the entity after the tag's name ("Front Door" gives tag.front_door),
// so it is read, not made from the id. Null when the registry cannot be read or has no such entry.
std::optional<std::string> registered_tag_entity(const ToolHandles& h, std::string_view tag_id) {
  auto entries = h.ws.command(commands::entity_registry_list());
  if (!entries) return std::nullopt;
  for (const Json& entry : util::as_list(*entries)) {
    if (text_member(entry, "platform") != "tag" || text_member(entry, "unique_id") != tag_id) continue;
    const std::string_view entity_id = text_member(entry, "entity_id");
    if (!entity_id.empty()) return std::string(entity_id);
  }
  return std::nullopt;
}

// The entity id a create answer names: its `entity_id`; for a tag, its entity in the registry; else
// "<type>.<id>"; else none.
std::optional<std::string> created_entity_id(const ToolHandles& h, std::string_view helper_type, const Json& answer) {
  if (const Json* id = member(answer, "entity_id"); id && id->is_string()) return id->get<std::string>();
  const Json* id = member(answer, "id");
  if (!id || !id->is_string()) return std::nullopt;
  if (helper_type == "tag") {
    if (auto entity_id = registered_tag_entity(h, id->get_ref<const std::string&>())) return entity_id;
  }
  return std::string(helper_type) + "." + id->get<std::string>();
}

// A tag as a caller names it: its tag id, and its entity when the caller named one that exists.
struct TagRef {
  std::string tag_id;
  std::optional<std::string> entity_id;
};

// The tag a caller names. A bare id is the tag id. A "tag." entity id is looked up: its registry
// entry holds the tag id as unique_id, and the tag's state holds it as `tag_id`. When neither knows
// the entity, the text after "tag." is taken as the tag id, as a caller may name a tag that way. A
// lookup that fails for another reason than "not found" is the error.
vexa::Result<TagRef> resolve_tag(const ToolHandles& h, std::string_view given) {
  if (!given.starts_with("tag.")) return TagRef{std::string(given), std::nullopt};
  auto entry = h.ws.command(commands::entity_registry_get(given));
  if (entry) {
    const std::string_view unique_id = text_member(*entry, "unique_id");
    if (text_member(*entry, "platform") == "tag" && !unique_id.empty())
      return TagRef{std::string(unique_id), std::string(given)};
  } else if (!util::is_not_found(entry.error())) {
    return vexa::fail(entry.error());
  }
  auto state = h.rest.get_state(given);
  if (state) {
    const Json* attributes = member(*state, "attributes");
    const std::string_view tag_id = attributes ? text_member(*attributes, "tag_id") : std::string_view();
    if (!tag_id.empty()) return TagRef{std::string(tag_id), std::string(given)};
  } else if (!util::is_not_found(state.error())) {
    return vexa::fail(state.error());
  }
  return TagRef{std::string(given.substr(4)), std::nullopt};
}

// The entity a tag's answer names: the one the caller named, else the entity the registry holds for
// the tag, else (no entry, or a registry that cannot be read) "tag.<tag id>". Read before a delete:
// Home Assistant removes the registry entry with the tag.
std::string tag_entity_id(const ToolHandles& h, const TagRef& tag) {
  if (tag.entity_id) return *tag.entity_id;
  return registered_tag_entity(h, tag.tag_id).value_or("tag." + tag.tag_id);
}

vexa::Result<Json> create_helper(const ToolHandles& h, const params::SetHelperParams& p, const Json& payload,
                                 const HelperTimings& timings) {
  auto answer = h.ws.command(commands::helper_create(p.helper_type, payload));
  if (!answer) return vexa::fail(answer.error());
  const std::optional<std::string> entity_id = created_entity_id(h, p.helper_type, *answer);

  Json data = Json::object();
  data["action"] = "create";
  data["helper_type"] = p.helper_type;
  data["entity_id"] = entity_id ? Json(*entity_id) : Json(nullptr);
  data["helper_data"] = *answer;
  data["message"] = "Successfully created " + p.helper_type + ": " + p.name;
  if (!entity_id) return success_response(std::move(data));

  if (p.wait) {
    util::warn_unless_registered(h.rest, *entity_id, timings.entity_wait, h.clock, h.cancelled, "Helper", "created",
                                 data);
  }
  assign_registry(h.ws, *entity_id, std::nullopt, p, "created", data);
  assign_category(h.ws, *entity_id, p.category, "created", data);
  return success_response(std::move(data));
}

Json updated_data(const params::SetHelperParams& p, const std::string& entity_id, Json answer) {
  Json data = Json::object();
  data["action"] = "update";
  data["helper_type"] = p.helper_type;
  data["entity_id"] = entity_id;
  data["updated_data"] = std::move(answer);
  data["message"] = "Successfully updated " + p.helper_type + ": " + entity_id;
  return data;
}

vexa::Result<Json> update_tag(const ToolHandles& h, const params::SetHelperParams& p, const Json& config) {
  auto tag = resolve_tag(h, *p.entity_id);
  if (!tag) return vexa::fail(tag.error());
  const std::string entity_id = tag_entity_id(h, *tag);
  std::optional<Json> description;
  if (const Json* d = member(config, "description")) description = *d;
  auto answer = h.ws.command(commands::tag_update(tag->tag_id, p.name, description));
  if (!answer) return vexa::fail(answer.error());
  return success_response(updated_data(p, entity_id, std::move(*answer)));
}

// Persons are merged by Home Assistant; the stored person fills what the call leaves out, and a
// person missing from the list still gets the call's settings.
vexa::Result<Json> update_person(const ToolHandles& h, const params::SetHelperParams& p, const Json& config,
                                 const std::string& entity_id, const std::string& storage_id) {
  auto list = h.ws.command(commands::person_list());
  if (!list) return vexa::fail(list.error());
  const Json* storage = member(*list, "storage");
  const Json& persons = storage && storage->is_array() ? *storage : util::as_list(*list);
  const Json* stored = find_item_by_id(persons, storage_id);

  Json settings = Json::object();
  settings["name"] = p.name;
  for (const char* key : {"user_id", "device_trackers", "picture"}) {
    if (const Json* v = member(config, key)) settings[key] = *v;
    else if (const Json* s = stored ? member(*stored, key) : nullptr) settings[key] = *s;
  }
  auto answer = h.ws.command(commands::person_update(storage_id, settings));
  if (!answer) return vexa::fail(answer.error());
  return success_response(updated_data(p, entity_id, std::move(*answer)));
}

// The stored settings could not be read: an update without them would lose what the call leaves out.
Json stored_settings_unread(const params::SetHelperParams& p, const std::string& entity_id, const std::string& storage_id,
                            const vexa::Error& failure) {
  const std::string message = "Could not read the stored settings of " + entity_id + ": " + failure.message;
  Json details = Json::object();
  details["helper_type"] = p.helper_type;
  details["entity_id"] = entity_id;
  details["unique_id"] = storage_id;
  return error_response(ToolErrorCode::CONFIG_NOT_FOUND, message + "; nothing was changed",
                        {"Verify the helper exists using ha_config_list_helpers('" + p.helper_type + "')"}, details);
}

// A helper that Home Assistant knows but does not store: its definition lives in the YAML
// configuration, and only editing that file changes or removes it. `verb` is "changed" or "removed".
Json defined_in_yaml(const std::string& helper_type, const std::string& entity_id,
                     const std::optional<std::string>& unique_id, std::string_view verb) {
  Json details = Json::object();
  details["entity_id"] = entity_id;
  if (unique_id) details["unique_id"] = *unique_id;
  const bool removing = verb == "removed";
  return error_response(ToolErrorCode::RESOURCE_LOCKED,
                        "Helper " + entity_id + " is defined in YAML and cannot be " + std::string(verb) +
                            " through the API",
                        {std::string(removing ? "Remove it from" : "Change it in") +
                             " configuration.yaml (or the package that defines it), then reload " +
                             helper_type + " helpers or restart Home Assistant",
                         std::string("Only helpers created in the UI or through the API can be ") +
                             (removing ? "deleted" : "changed") + " with this tool"},
                        details);
}

vexa::Result<Json> update_helper(const ToolHandles& h, const params::SetHelperParams& p, const Json& config,
                                 Json payload, const HelperTimings& timings) {
  if (p.helper_type == "tag") return update_tag(h, p, config);
  const std::string& given = *p.entity_id;
  const std::string entity_id =
      given.starts_with(p.helper_type + ".") ? given : p.helper_type + "." + given;

  auto entry = h.ws.command(commands::entity_registry_get(entity_id));
  if (!entry) return vexa::fail(entry.error());
  const std::string storage_id(text_member(*entry, "unique_id"));
  if (storage_id.empty()) {
    Json details = Json::object();
    details["helper_type"] = p.helper_type;
    details["entity_id"] = entity_id;
    return error_response(ToolErrorCode::CONFIG_NOT_FOUND, "No unique_id found in entity registry for " + entity_id,
                          {"Verify the entity exists using ha_search_entities()"}, details);
  }
  if (p.helper_type == "person") return update_person(h, p, config, entity_id, storage_id);

  // Home Assistant replaces the stored helper with what the update sends: without the stored
  // settings, everything the call does not name would be lost.
  auto list = h.ws.command(commands::helper_list(p.helper_type));
  if (!list) return stored_settings_unread(p, entity_id, storage_id, list.error());
  const Json* stored = find_item_by_id(*list, storage_id);
  // Registered with a unique id but not in the storage collection: the helper comes from YAML.
  if (!stored) return defined_in_yaml(p.helper_type, entity_id, storage_id, "changed");
  apply_update_fields(p.helper_type, payload, config, stored);
  const Json settings = update_settings(p.helper_type, *stored, payload, config);

  auto answer = h.ws.command(commands::helper_update(p.helper_type, settings, storage_id));
  if (!answer) return vexa::fail(answer.error());

  Json data = updated_data(p, entity_id, std::move(*answer));
  assign_registry(h.ws, entity_id, p.icon, p, "updated", data);
  assign_category(h.ws, entity_id, p.category, "updated", data);
  if (p.wait) {
    auto seen = util::wait_for_entity_registration(h.rest, entity_id, timings.entity_wait, h.clock, h.cancelled);
    if (!seen)
      data["warning"] = "Update applied but " + entity_id + " could not be checked: " + seen.error().message;
    else if (!*seen)
      data["warning"] = "Update applied but " + entity_id + " not yet queryable.";
  }
  return success_response(std::move(data));
}

// What the registry lookups of a removal learnt.
struct Lookup {
  std::optional<std::string> storage_id;
  bool entity_known = false;          // an attempt answered an entry (without a usable unique_id)
  std::optional<vexa::Error> failure;  // the last attempt that failed for another reason than not_found
};

// Up to kRegistryLookupAttempts reads of the registry entry, pausing lookup_pause, then twice that,
// between them: a helper created a moment ago may not be registered yet.
Lookup look_up_storage_id(const ToolHandles& h, const std::string& entity_id, const HelperTimings& timings) {
  Lookup lookup;
  for (int attempt = 1; attempt <= kRegistryLookupAttempts; ++attempt) {
    if (attempt > 1) {
      if (util::is_cancelled(h.cancelled)) {
        lookup.failure = vexa::Error("the call was cancelled");
        break;
      }
      h.clock.sleep_for(timings.lookup_pause * (1 << (attempt - 2)));
    }
    auto entry = h.ws.command(commands::entity_registry_get(entity_id));
    if (!entry) {
      if (!util::is_not_found(entry.error())) lookup.failure = entry.error();
      continue;
    }
    const std::string_view unique_id = text_member(*entry, "unique_id");
    if (!unique_id.empty()) {
      lookup.storage_id = std::string(unique_id);
      return lookup;
    }
    lookup.entity_known = true;
  }
  return lookup;
}

Json removed(const std::string& helper_type, const std::string& entity_id, std::string_view method) {
  Json data = Json::object();
  data["action"] = "delete";
  data["helper_type"] = helper_type;
  data["entity_id"] = entity_id;
  data["method"] = method;
  return data;
}

Json not_in_registry(const std::string& entity_id) {
  return error_response(ToolErrorCode::ENTITY_NOT_FOUND,
                        "Helper not found in entity registry after " + std::to_string(kRegistryLookupAttempts) +
                            " attempts",
                        {"Helper may not be properly registered or was already deleted. Use ha_search_entities() to verify."},
                        Json{{"entity_id", entity_id}});
}

// Whether the helper's storage collection holds an item with this id; none when it cannot be read.
std::optional<bool> is_stored(const ToolHandles& h, const std::string& helper_type, const std::string& storage_id) {
  auto list = h.ws.command(commands::helper_list(helper_type));
  if (!list) return std::nullopt;
  // person/list answers the stored persons under "storage" and the YAML ones under "config".
  const Json* storage = member(*list, "storage");
  const Json& items = storage && storage->is_array() ? *storage : util::as_list(*list);
  return find_item_by_id(items, storage_id) != nullptr;
}

Json delete_failed(const std::string& entity_id, const std::optional<std::string>& storage_id, const vexa::Error& error) {
  Json details = Json::object();
  details["entity_id"] = entity_id;
  if (storage_id) details["unique_id"] = *storage_id;
  return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to delete helper: " + error.message,
                        {"Make sure the helper exists and is not being used by automations or scripts"}, details);
}

Json tag_delete_failed(const std::string& entity_id, const vexa::Error& error) {
  return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to delete tag: " + error.message,
                        {"Verify the tag exists using ha_config_list_helpers('tag')"}, Json{{"entity_id", entity_id}});
}

// `given`: the caller's entity_id, a "tag." entity id or a bare tag id; `full_entity_id`: the entity
// id made from it, named when the tag cannot be looked up.
vexa::Result<Json> remove_tag(const ToolHandles& h, const std::string& given, const std::string& full_entity_id) {
  auto tag = resolve_tag(h, given);
  if (!tag) return tag_delete_failed(full_entity_id, tag.error());
  const std::string entity_id = tag_entity_id(h, *tag);
  auto answer = h.ws.command(commands::tag_delete(tag->tag_id));
  if (!answer) return tag_delete_failed(entity_id, answer.error());
  Json data = removed("tag", entity_id, "tag_direct");
  data["message"] = "Successfully deleted tag: " + entity_id;
  return success_response(std::move(data));
}

// The outcome of a delete: the result data when Home Assistant deleted the helper (the wait follows),
// else the final answer.
struct Deletion {
  bool performed = false;
  Json answer;
};

Deletion delete_by_storage_id(const ToolHandles& h, const std::string& helper_type, const std::string& entity_id,
                              const std::string& storage_id) {
  auto answer = h.ws.command(commands::helper_delete(helper_type, storage_id));
  if (!answer) {
    // Registered, yet unknown to the storage collection: a helper from the YAML configuration
    // (Home Assistant registers those too, with their YAML key as unique id).
    if (util::is_not_found(answer.error()) && is_stored(h, helper_type, storage_id) == false)
      return {false, defined_in_yaml(helper_type, entity_id, storage_id, "removed")};
    return {false, delete_failed(entity_id, storage_id, answer.error())};
  }
  Json data = Json::object();
  data["action"] = "delete";
  data["helper_type"] = helper_type;
  data["entity_id"] = entity_id;
  data["unique_id"] = storage_id;
  data["method"] = "standard";
  data["result"] = std::move(*answer);
  data["message"] = "Successfully deleted " + helper_type + ": " + entity_id;
  return {true, std::move(data)};
}

// Without a storage id from the registry: the helper's storage may outlive its registry entry, and
// its storage id is then usually the object id. Tried only when every lookup said "not found", so
// that a lookup lost on the way never deletes another helper whose storage id is that object id.
Deletion delete_by_object_id(const ToolHandles& h, const std::string& helper_type, const std::string& entity_id) {
  const std::string_view after_domain = std::string_view(entity_id).substr(entity_id.find('.') + 1);
  const std::string object_id(after_domain.substr(0, after_domain.find('.')));
  auto answer = h.ws.command(commands::helper_delete(helper_type, object_id));
  if (answer) {
    Json data = removed(helper_type, entity_id, "fallback_direct_id");
    data["result"] = std::move(*answer);
    data["message"] = "Successfully deleted " + helper_type + ": " + entity_id + " using direct ID";
    return {true, std::move(data)};
  }
  // Gone only when the registry says so; a check that fails otherwise proves nothing.
  auto check = h.ws.command(commands::entity_registry_get(entity_id));
  if (check) return {false, not_in_registry(entity_id)};
  if (!util::is_not_found(check.error())) return {false, delete_failed(entity_id, std::nullopt, answer.error())};
  Json data = removed(helper_type, entity_id, "already_deleted");
  data["message"] = "Helper " + entity_id + " was already deleted or never properly registered";
  return {false, success_response(std::move(data))};
}

}  // namespace

std::optional<Json> validate_helper_type(std::string_view helper_type) {
  for (std::string_view known : kHelperTypes)
    if (known == helper_type) return std::nullopt;
  std::vector<std::string> names(kHelperTypes.begin(), kHelperTypes.end());
  Json details = Json::object();
  details["helper_type"] = helper_type;
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                        "Invalid helper type '" + std::string(helper_type) +
                            "'. Supported types: " + util::join(names, ", "),
                        {"Use one of the supported helper types listed above",
                         "For template sensors, use ha_set_config_entry_helper with helper_type='template'"},
                        details);
}

const Json* find_item_by_id(const Json& items, std::string_view id) {
  for (const Json& item : util::as_list(items)) {
    const Json* item_id = member(item, "id");
    if (item_id && item_id->is_string() && item_id->get_ref<const std::string&>() == id) return &item;
  }
  return nullptr;
}

vexa::Result<Json> config_list_helpers(const ToolHandles& h, const params::ListHelpersParams& p) {
  const std::string helper_type = p.helper_type.value_or("input_boolean");
  if (auto refused = validate_helper_type(helper_type)) return std::move(*refused);
  auto answer = h.ws.command(commands::helper_list(helper_type));
  if (!answer) return vexa::fail(answer.error());
  const std::size_t count = answer->is_array() ? answer->size() : 0;
  Json data = Json::object();
  data["helper_type"] = helper_type;
  data["count"] = count;
  data["helpers"] = std::move(*answer);
  data["message"] = "Found " + std::to_string(count) + " " + helper_type + " helper(s)";
  return success_response(std::move(data));
}

vexa::Result<Json> config_set_helper(const ToolHandles& h, const params::SetHelperParams& p,
                                     const HelperTimings& timings) {
  if (auto refused = validate_helper_type(p.helper_type)) return std::move(*refused);
  const Json config = p.config.value_or(Json::object());
  auto payload = build_helper_payload(p.helper_type, p.name, p.icon, p.entity_id, config);
  if (!payload) return std::move(payload.error());
  if (!p.entity_id) return create_helper(h, p, *payload, timings);
  return update_helper(h, p, config, std::move(*payload), timings);
}


vexa::Result<Json> config_remove_helper(const ToolHandles& h, const params::RemoveHelperParams& p,
                                        const HelperTimings& timings) {
  const std::string helper_type = p.helper_type ? *p.helper_type : std::string(util::domain_of(p.entity_id));
  if (auto refused = validate_helper_type(helper_type)) return std::move(*refused);
  const std::string entity_id =
      p.entity_id.find('.') != std::string::npos ? p.entity_id : helper_type + "." + p.entity_id;
  if (helper_type == "tag") return remove_tag(h, p.entity_id, entity_id);

  const Lookup lookup = look_up_storage_id(h, entity_id, timings);
  Deletion deletion;
  if (lookup.storage_id) {
    deletion = delete_by_storage_id(h, helper_type, entity_id, *lookup.storage_id);
  } else if (lookup.entity_known) {
    // Registered without a storage id: not a stored helper, so one from YAML.
    return defined_in_yaml(helper_type, entity_id, std::nullopt, "removed");
  } else if (lookup.failure) {
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          "Failed to look up helper in entity registry: " + lookup.failure->message,
                          {"Nothing was deleted. Check the connection to Home Assistant and try again"},
                          Json{{"entity_id", entity_id}});
  } else {
    deletion = delete_by_object_id(h, helper_type, entity_id);
  }
  if (!deletion.performed) return std::move(deletion.answer);

  Json& data = deletion.answer;
  if (p.wait) util::warn_unless_removed(h.rest, entity_id, timings.entity_wait, h.clock, h.cancelled, data);
  return success_response(std::move(data));
}

}  // namespace domobridge::tools::helpers

namespace domobridge::tools {

BodyResult run_ha_config_list_helpers(const ToolHandles& h, params::ListHelpersParams&& p) {
  return helpers::config_list_helpers(h, p);
}

BodyResult run_ha_config_set_helper(const ToolHandles& h, params::SetHelperParams&& p) {
  return helpers::config_set_helper(h, p);
}

BodyResult run_ha_config_remove_helper(const ToolHandles& h, params::RemoveHelperParams&& p) {
  return helpers::config_remove_helper(h, p);
}

}  // namespace domobridge::tools
