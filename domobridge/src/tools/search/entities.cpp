/*
 * Implements the entity registry tools on top of the WebSocket pool. get_entity reads registry
 * entries for the ids that util::split_ids yields, one request per id, and sends them concurrently
 * when there are several. set_entity validates the parameters, turns them into an
 * EntityUpdateRequest and runs update_single_entity once, or once per id concurrently before
 * bulk_summary folds the answers together. update_single_entity works in a fixed order: resolve
 * the labels, plan the members (which may refuse), write the registry, rename the device, then
 * apply exposure. UpdateProgress carries the current id and entry between those steps, so later
 * steps act on a renamed entity's new id. remove_entity deletes one entry, and the run_ha_*
 * functions at the end adapt these to ToolHandles.
 */
#include "tools/search/entities.hpp"

#include <algorithm>
#include <unordered_set>
#include <variant>

#include <fmt/format.h>

#include "client/commands/registry.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/response.hpp"
#include "util/fuzzy_search.hpp"
#include "util/helpers.hpp"
#include "util/concurrency.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"
#include "vexa/json_text.hpp"
#include "vexa/log.hpp"
#include "vexa/text.hpp"

namespace domobridge::tools::entities {

namespace {

constexpr const char* kLogTarget = "domobridge::tools::entities";

using util::member;

// Renders the exposure pairs as text in the form {<quoted key>: true, <quoted key>: false}. It is
// used only for the "expose_to=" change text, and an empty list gives "{}".
std::string render_map(const std::vector<std::pair<std::string, bool>>& entries) {
  std::string out = "{";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ", ";
    out += vexa::text::debug_quoted(entries[i].first);
    out += entries[i].second ? ": true" : ": false";
  }
  return out + "}";
}

// domain.object_id with a domain of a-z and '_', an object id of a-z, 0-9 and '_'.
bool is_well_formed_entity_id(std::string_view id) {
  // Exactly one dot is required. For example, "light.kitchen_2" passes, while "light.a.b" fails on
  // its second dot, "Light.x" fails on the capital letter, and "light2.x" fails because digits are
  // allowed only in the object id.
  const std::size_t dot = id.find('.');
  if (dot == std::string_view::npos || id.find('.', dot + 1) != std::string_view::npos) return false;
  const std::string_view domain = id.substr(0, dot);
  const std::string_view object_id = id.substr(dot + 1);
  if (domain.empty() || object_id.empty()) return false;
  auto lower_or_underscore = [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; };
  return std::all_of(domain.begin(), domain.end(), lower_or_underscore) &&
         std::all_of(object_id.begin(), object_id.end(),
                     [&](char c) { return lower_or_underscore(c) || (c >= '0' && c <= '9'); });
}

}  // namespace

// ---- ha_get_entity -----------------------------------------------------------------------------

vexa::Result<Json> get_entity(WsPool& ws, const params::GetEntityParams& params) {
  // No ids means no request at all: the answer is a success with count 0.
  const std::vector<std::string> ids = util::split_ids(params.entity_id);
  if (ids.empty()) {
    return success_response(Json{{"entity_entries", Json::array()}, {"count", 0}, {"message", "No entities requested"}});
  }
  // A lone id gets the single-entry answer shape. A failed lookup becomes an error object with the
  // Home Assistant message appended.
  if (ids.size() == 1) {
    const std::string& id = ids.front();
    VLOG_INFO(kLogTarget, "Getting entity registry entry for {}", id);
    auto entry = ws.command(ha::commands::entity_registry_get(id));
    if (!entry) {
      return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Entity not found: " + entry.error().message,
                            {"Use ha_search_entities() to find valid entity IDs",
                             "Check the entity_id spelling and format (e.g., 'sensor.temperature')"},
                            Json{{"entity_id", id}});
    }
    return success_response(Json{{"entity_id", id}, {"entity_entry", entity_registry_summary(*entry)}});
  }

  VLOG_INFO(kLogTarget, "Getting entity registry entries for {} entities", ids.size());
  // Each id gets its own registry request. The outcomes are indexed like ids, so outcomes[i]
  // always belongs to ids[i] in the loop below.
  auto outcomes = util::run_concurrently(ids.size(), kMaxConcurrentEntityRequests, [&](std::size_t i) {
    return ws.command(ha::commands::entity_registry_get(ids[i]));
  });
  Json entries = Json::array();
  Json errors = Json::array();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (outcomes[i]) {
      entries.push_back(entity_registry_summary(*outcomes[i]));
    } else {
      errors.push_back({{"entity_id", ids[i]}, {"error", outcomes[i].error().message}});
    }
  }
  // The answer is a success even when some lookups failed. count covers only the entries that were
  // found, and errors and suggestions appear only if at least one lookup failed.
  Json out = Json::object();
  out["success"] = true;
  out["count"] = entries.size();
  out["entity_entries"] = std::move(entries);
  if (!errors.empty()) {
    out["errors"] = std::move(errors);
    out["suggestions"] = {"Use ha_search_entities() to find valid entity IDs for failed lookups"};
  }
  return out;
}

// ---- Single-entity update ----------------------------------------------------------------------

namespace {

// The labels to write: the requested ones, or for "add" and "remove" the current ones changed.
vexa::Result<std::vector<std::string>> new_labels(WsPool& ws, const EntityUpdateRequest& r) {
  // Callers run this only when labels were given, so dereferencing r.labels is safe here.
  const std::vector<std::string>& requested = *r.labels;
  // Any operation other than "add" or "remove" writes the requested list exactly as given, without
  // reading the current labels.
  if (r.label_operation != "add" && r.label_operation != "remove") return requested;
  // The current entry has to be read first. If that read fails, the whole update stops before
  // anything is written.
  auto entry = ws.command(ha::commands::entity_registry_get(r.entity_id));
  if (!entry) {
    return std::unexpected(
        vexa::Error(fmt::format("Failed to get current labels for {}: {}", r.entity_id, entry.error().message)));
  }
  std::vector<std::string> current;
  // A missing or non-array labels member counts as no labels, and entries that are not strings are
  // skipped.
  if (const Json* labels = member(*entry, "labels"); labels && labels->is_array()) {
    for (const auto& label : *labels) {
      if (label.is_string()) current.push_back(label.get<std::string>());
    }
  }
  auto requested_has = [&](const std::string& l) { return std::find(requested.begin(), requested.end(), l) != requested.end(); };
  std::vector<std::string> out;
  // "add" is a union that keeps the current order first and drops duplicates, so current [a,b]
  // plus requested [b,c] gives [a,b,c]. "remove" keeps every current label not requested, so
  // current [a,b,c] minus [b,x] gives [a,c].
  if (r.label_operation == "add") {
    for (const auto& l : current) {
      if (std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
    }
    for (const auto& l : requested) {
      if (std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
    }
  } else {
    for (const auto& l : current) {
      if (!requested_has(l)) out.push_back(l);
    }
  }
  return out;
}

// An absent value and a value made only of white space both become empty, and an empty device name
// later means no rename.
std::string trimmed(const std::optional<std::string>& text) {
  return text ? std::string(util::trim_white_space(*text)) : std::string();
}

}  // namespace

namespace {

// The registry members to change (besides `entity_id`) and the texts that describe every change the
// request asks for; or the error object that refuses the request.
struct PlannedUpdate {
  // The members sent to entity_registry_update. It stays empty when only exposure or a device
  // rename is requested.
  Json members = Json::object();
  // Human-readable change texts, in the order plan_update adds them. They feed the log, the
  // "updates" member and the answer message.
  std::vector<std::string> changes;
  // When this is set, the caller returns it as the tool answer and writes nothing.
  std::optional<Json> refusal;
};

// Checks the format first, then the domain. For example, "light.kitchen" to "switch.kitchen" is
// well formed but refused as a domain mismatch.
std::optional<Json> new_entity_id_refusal(const std::string& entity_id, const std::string& new_id) {
  if (!is_well_formed_entity_id(new_id)) {
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, "Invalid new_entity_id format: " + new_id,
                          {"Use format: domain.object_id (lowercase letters, numbers, underscores only)"},
                          Json{{"new_entity_id", new_id}});
  }
  const std::string old_domain(util::domain_of(entity_id));
  const std::string new_domain(util::domain_of(new_id));
  if (old_domain != new_domain) {
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          fmt::format("Domain mismatch: cannot change from '{}' to '{}'", old_domain, new_domain),
                          {fmt::format("New entity_id must start with '{}.'.", old_domain)},
                          Json{{"entity_id", entity_id}, {"new_entity_id", new_id}});
  }
  return std::nullopt;
}

PlannedUpdate plan_update(const EntityUpdateRequest& r, const std::optional<std::vector<std::string>>& labels,
                          const std::string& device_name) {
  PlannedUpdate plan;
  Json& m = plan.members;
  std::vector<std::string>& changes = plan.changes;
  util::add_text_change(m, changes, r.area_id, "area_id", "area_id", "area cleared");
  util::add_text_change(m, changes, r.name, "name", "name", "name cleared");
  util::add_text_change(m, changes, r.icon, "icon", "icon", "icon cleared");
  if (r.enabled) {
    // Enabling clears disabled_by (null), while disabling sets it to "user". hidden_by below works
    // the other way round: hiding sets "user".
    m["disabled_by"] = *r.enabled ? Json(nullptr) : Json("user");
    changes.emplace_back(*r.enabled ? "enabled" : "disabled");
  }
  if (r.hidden) {
    m["hidden_by"] = *r.hidden ? Json("user") : Json(nullptr);
    changes.emplace_back(*r.hidden ? "hidden" : "visible");
  }
  if (r.aliases) {
    m["aliases"] = *r.aliases;
    changes.push_back("aliases=" + util::render_list(*r.aliases));
  }
  if (r.categories) {
    m["categories"] = *r.categories;
    changes.push_back("categories=" + vexa::json::dump(*r.categories));
  }
  // labels here is the already resolved list, so for add and remove it is the merged result rather
  // than the request.
  if (labels) {
    m["labels"] = *labels;
    if (r.label_operation == "add" || r.label_operation == "remove") {
      changes.push_back(fmt::format("labels {}: {} -> {}", r.label_operation == "add" ? "added" : "removed",
                                    util::render_list(*r.labels), util::render_list(*labels)));
    } else {
      changes.push_back("labels=" + util::render_list(*labels));
    }
  }
  if (r.new_entity_id) {
    // The refusal is returned early. The members filled so far are never sent, because the caller
    // stops on any refusal.
    if ((plan.refusal = new_entity_id_refusal(r.entity_id, *r.new_entity_id))) return plan;
    m["new_entity_id"] = *r.new_entity_id;
    changes.push_back("entity_id -> " + *r.new_entity_id);
  }
  // Exposure and the device rename are only described here and never put in members. They go
  // through their own commands after the registry write.
  if (r.exposure) changes.push_back("expose_to=" + render_map(*r.exposure));
  if (!device_name.empty()) changes.push_back("device_name -> " + *r.new_device_name);
  // A request with no change at all is refused. An empty expose_to object still gives the text
  // "expose_to={}" and so passes this check.
  if (changes.empty()) {
    plan.refusal = error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, "No updates specified",
                                  {"Provide at least one of: area_id, name, icon, enabled, hidden, aliases, categories, "
                                   "labels, expose_to, new_entity_id, or new_device_name"});
  }
  return plan;
}

// Where the update stands: the entity's id now, whether the registry was written, its entry.
struct UpdateProgress {
  // Starts as the requested id and becomes new_entity_id once the registry write has renamed the
  // entity.
  std::string current_id;
  // True only after Home Assistant accepted the registry update. It decides whether later steps
  // can reuse entry and whether a failure counts as partial.
  bool written = false;
  Json entry = Json::object();
  // Home Assistant enables an entity whose integration cannot be reloaded only at its next start.
  bool require_restart = false;
};

// Writes the registry members; the error object when Home Assistant refuses them.
std::optional<Json> write_registry(WsPool& ws, const EntityUpdateRequest& r, const PlannedUpdate& plan,
                                   UpdateProgress& progress) {
  // The log line leaves out the exposure and device texts, because this command does not apply
  // them.
  std::vector<std::string> registry_changes;
  for (const auto& c : plan.changes) {
    if (!c.starts_with("expose_to=") && !c.starts_with("device_name")) registry_changes.push_back(c);
  }
  VLOG_INFO(kLogTarget, "Updating entity registry for {}: {}", r.entity_id, util::join(registry_changes, ", "));
  // The id sent here is the old one, since the rename itself is one of the members.
  auto reply = ws.command(ha::commands::entity_registry_update(r.entity_id, plan.members));
  if (!reply) {
    std::vector<std::string> suggestions = {"Verify the entity_id exists using ha_search_entities()"};
    if (r.new_entity_id) {
      suggestions.emplace_back("Check that the new entity_id doesn't already exist");
      suggestions.emplace_back("Ensure the entity has a unique_id (some legacy entities cannot be renamed)");
    } else {
      suggestions.emplace_back("Check that area_id exists if specified");
      suggestions.emplace_back("Some entities may not support all update options");
    }
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to update entity: " + reply.error().message,
                          suggestions, Json{{"entity_id", r.entity_id}});
  }
  progress.written = true;
  // The reply may wrap the entry under entity_entry or be the entry itself, and both shapes are
  // accepted.
  const Json* inner = member(*reply, "entity_entry");
  progress.entry = inner ? *inner : *reply;
  const Json* restart = member(*reply, "require_restart");
  // Only a boolean true sets the flag. A missing or non-boolean member leaves it false.
  progress.require_restart = restart && restart->is_boolean() && restart->get<bool>();
  // From here on, the device rename and exposure use the new id.
  if (r.new_entity_id) progress.current_id = *r.new_entity_id;
  return std::nullopt;
}

// Renames the entity's device; the outcome object (`success` or `warning`) for the answer.
Json rename_device(WsPool& ws, const std::string& device_name, UpdateProgress& progress) {
  // A freshly written entry that already carries device_id is reused. Otherwise the entry is
  // looked up under the current id, which is the new id after a rename.
  if (!(progress.written && member(progress.entry, "device_id"))) {
    auto looked_up = ws.command(ha::commands::entity_registry_get(progress.current_id));
    if (!looked_up) {
      VLOG_WARN(kLogTarget, "Entity registry lookup failed for {}: {}", progress.current_id, looked_up.error().message);
      return Json{{"warning", "Entity registry lookup failed — could not determine device. Retry may succeed."}};
    }
    progress.entry = std::move(*looked_up);
  }
  const Json* device = member(progress.entry, "device_id");
  // A missing, non-string or empty device_id skips the rename with a warning. The update as a
  // whole still succeeds.
  if (!device || !device->is_string() || device->get_ref<const std::string&>().empty()) {
    return Json{{"warning", "Entity has no associated device — device rename skipped"}};
  }
  const std::string device_id = device->get<std::string>();
  // Only name_by_user is written, using the trimmed name.
  auto renamed = ws.command(ha::commands::device_registry_update(device_id, Json{{"name_by_user", device_name}}));
  if (renamed) return Json{{"success", true}, {"device_id", device_id}};
  // This warning carries device_id, and update_answer reads exactly that pair (warning plus
  // device_id) as a partial success.
  return Json{{"warning", "Entity updated but device rename failed: " + renamed.error().message},
              {"device_id", device_id}};
}

// Exposes the entity to (or hides it from) the assistants, those to expose first. On success the
// outcome per assistant; on failure the error object, which says what did succeed.
std::variant<Json, Json> apply_exposure(WsPool& ws, const std::vector<std::pair<std::string, bool>>& exposure,
                                        UpdateProgress& progress) {
  // A reference into progress, so exposure targets the renamed id when a rename was written.
  const std::string& id = progress.current_id;
  Json outcome = Json::object();
  // There are two passes, expose first and then hide, and each sends one command for every
  // assistant sharing that value. A pass with no assistants sends nothing.
  for (const bool expose : {true, false}) {
    std::vector<std::string> group;
    for (const auto& [assistant, value] : exposure) {
      if (value == expose) group.push_back(assistant);
    }
    if (group.empty()) continue;
    if (expose) {
      VLOG_INFO(kLogTarget, "Exposing {} to {}", id, util::render_list(group));
    } else {
      VLOG_INFO(kLogTarget, "Hiding {} from {}", id, util::render_list(group));
    }
    auto sent = ws.command(ha::commands::expose_entity(group, {id}, expose));
    // A failure in the hide pass still reports the expose pass. For example, {a:true, b:false}
    // with a failed hide gives exposure_succeeded {a:true} and exposure_failed {b:false}.
    if (!sent) {
      Json failed = Json::object();
      for (const auto& a : group) failed[a] = expose;
      Json details = Json{{"entity_id", id}, {"exposure_succeeded", outcome}, {"exposure_failed", failed}};
      // The answer is marked partial, with the written entry attached, only when the registry
      // write had already succeeded.
      if (progress.written) {
        details["partial"] = true;
        details["entity_entry"] = entity_registry_summary(progress.entry);
      }
      // Both alternatives are Json, so only the index tells them apart: 0 holds the per-assistant
      // outcome and 1 holds the error object.
      return std::variant<Json, Json>(std::in_place_index<1>,
                                      error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                                                     "Exposure failed: " + sent.error().message,
                                                     {"Check Home Assistant connection and entity availability"}, details));
    }
    for (const auto& a : group) outcome[a] = expose;
  }
  // Without a registry write there is no entry for the answer yet, so it is read back. If that
  // read fails, the exposure changes have already been sent.
  if (!progress.written) {
    auto read_back = ws.command(ha::commands::entity_registry_get(id));
    if (!read_back) {
      return std::variant<Json, Json>(
          std::in_place_index<1>,
          error_response(ToolErrorCode::ENTITY_NOT_FOUND,
                         fmt::format("Entity '{}' not found in registry after applying exposure changes", id),
                         {"Verify the entity_id exists using ha_search_entities()",
                          "The entity's exposure settings were likely changed, but its current state could not be "
                          "confirmed."},
                         Json{{"entity_id", id}, {"exposure_succeeded", outcome}, {"ws_error", read_back.error().message}}));
    }
    progress.entry = std::move(*read_back);
  }
  return std::variant<Json, Json>(std::in_place_index<0>, std::move(outcome));
}

// Builds the success object. updates and message both come from plan.changes, and entity_entry is
// summarised from the last entry known.
Json update_answer(const EntityUpdateRequest& r, const PlannedUpdate& plan, const UpdateProgress& progress,
                   std::optional<Json> exposure_outcome, std::optional<Json> device_outcome) {
  Json out = Json::object();
  out["success"] = true;
  out["entity_id"] = progress.current_id;
  out["updates"] = plan.changes;
  out["entity_entry"] = entity_registry_summary(progress.entry);
  out["message"] = "Entity updated: " + util::join(plan.changes, ", ");
  if (progress.require_restart) {
    out["require_restart"] = true;
    out["note"] = "Home Assistant must be restarted to finish enabling the entity: until then it is not loaded.";
  }
  if (r.new_entity_id) {
    out["old_entity_id"] = r.entity_id;
    out["warning"] = "Remember to update any automations, scripts, or dashboards that reference the old entity_id";
  }
  if (exposure_outcome) out["exposure"] = std::move(*exposure_outcome);
  if (device_outcome) {
    // A device warning without device_id (a failed lookup, or no device) is reported but does not
    // set partial.
    const bool partial = device_outcome->contains("warning") && device_outcome->contains("device_id");
    out["device_rename"] = std::move(*device_outcome);
    if (partial) out["partial"] = true;
  }
  return out;
}

}  // namespace

// The order matters. The labels must be resolved before planning, and the registry write must come
// before the device rename and exposure so that they see the new id and the written entry.
vexa::Result<Json> update_single_entity(WsPool& ws, const EntityUpdateRequest& r) {
  std::optional<std::vector<std::string>> labels;
  if (r.labels) {
    auto merged = new_labels(ws, r);
    // A failed read of the current labels comes back as a Result error, not as an error object.
    if (!merged) return std::unexpected(merged.error());
    labels = std::move(*merged);
  }
  const std::string device_name = trimmed(r.new_device_name);
  const PlannedUpdate plan = plan_update(r, labels, device_name);
  // A refusal is returned as a successful Result holding the error object.
  if (plan.refusal) return *plan.refusal;

  UpdateProgress progress{r.entity_id};
  // When members is empty, no registry command is sent at all.
  if (!plan.members.empty()) {
    if (auto refused = write_registry(ws, r, plan, progress)) return *refused;
  }
  std::optional<Json> device_outcome;
  // The rename never fails the update; its outcome, whether success or warning, goes into the
  // answer.
  if (!device_name.empty()) device_outcome = rename_device(ws, device_name, progress);
  std::optional<Json> exposure_outcome;
  if (r.exposure) {
    auto exposed = apply_exposure(ws, *r.exposure, progress);
    // A failed exposure ends the update with its error object, even after the registry and device
    // steps have succeeded.
    if (exposed.index() == 1) return std::get<1>(std::move(exposed));
    exposure_outcome = std::get<0>(std::move(exposed));
  }
  return update_answer(r, plan, progress, std::move(exposure_outcome), std::move(device_outcome));
}

// ---- ha_set_entity -----------------------------------------------------------------------------

namespace {

// The enabled wish: `enabled` when given, else from `disabled_by` (empty or "null" enables).
std::optional<bool> enabled_wish(const params::SetEntityParams& p) {
  // An explicit enabled wins over disabled_by. Any disabled_by text other than empty or "null",
  // "user" for example, gives false, meaning disable.
  if (p.enabled) return p.enabled;
  if (!p.disabled_by) return std::nullopt;
  return p.disabled_by->empty() || *p.disabled_by == "null";
}

std::optional<bool> hidden_wish(const params::SetEntityParams& p) {
  if (p.hidden) return p.hidden;
  if (!p.hidden_by) return std::nullopt;
  // hidden_by is read the opposite way: any text other than empty or "null" means hidden.
  return !(p.hidden_by->empty() || *p.hidden_by == "null");
}

// The exposure settings of `expose_to`, in call order, or the reason they are refused.
vexa::Result<std::optional<std::vector<std::pair<std::string, bool>>>> exposure_settings(const params::SetEntityParams& p) {
  // An absent or null expose_to means no exposure change. A non-object is refused.
  if (!p.expose_to || p.expose_to->is_null()) return std::nullopt;
  if (!p.expose_to->is_object()) return std::unexpected(vexa::Error("expose_to must be a dict mapping assistant IDs to booleans"));
  std::vector<std::pair<std::string, bool>> settings;
  for (const auto& [key, value] : p.expose_to->items()) {
    // The first value that is not a boolean refuses the whole setting and names its key.
    if (!value.is_boolean()) return std::unexpected(vexa::Error("expose_to[" + key + "] must be a boolean value"));
    settings.emplace_back(key, value.get<bool>());
  }
  // Every unknown assistant is collected before refusing, so one error lists them all along with
  // the accepted names.
  std::vector<std::string> invalid;
  for (const auto& [key, value] : settings) {
    if (std::find(std::begin(kVoiceAssistants), std::end(kVoiceAssistants), key) == std::end(kVoiceAssistants)) {
      invalid.push_back(key);
    }
  }
  if (!invalid.empty()) {
    return std::unexpected(vexa::Error("Invalid assistant(s) in expose_to: " + util::render_list(invalid) + ". Valid: " +
                                       util::render_list({std::begin(kVoiceAssistants), std::end(kVoiceAssistants)})));
  }
  return settings;
}

// results is index-aligned with ids. A Result error fails with its message, and an answer whose
// success is not true fails with its own error member, or "Unknown error" when it has none.
Json bulk_summary(const std::vector<std::string>& ids, std::vector<vexa::Result<Json>>& results) {
  Json succeeded = Json::array();
  Json failed = Json::array();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto& result = results[i];
    if (!result) {
      failed.push_back({{"entity_id", ids[i]}, {"error", result.error().message}});
      continue;
    }
    const Json* success = member(*result, "success");
    if (success && success->is_boolean() && success->get<bool>()) {
      const Json* entry = member(*result, "entity_entry");
      const Json* updates = member(*result, "updates");
      succeeded.push_back({{"entity_id", ids[i]},
                           {"entity_entry", entry ? *entry : Json(nullptr)},
                           {"updates", updates ? *updates : Json(nullptr)}});
    } else {
      const Json* error = member(*result, "error");
      failed.push_back({{"entity_id", ids[i]}, {"error", error ? *error : Json("Unknown error")}});
    }
  }
  Json out = Json::object();
  // success holds only when nothing failed. partial appears only alongside failures and is true
  // when at least one id succeeded; for example, 3 ids with 1 failure give success false and
  // partial true.
  out["success"] = failed.empty();
  out["total"] = ids.size();
  out["succeeded_count"] = succeeded.size();
  out["failed_count"] = failed.size();
  const bool any_succeeded = !succeeded.empty();
  out["succeeded"] = std::move(succeeded);
  if (!failed.empty()) {
    out["failed"] = std::move(failed);
    out["partial"] = any_succeeded;
  }
  return out;
}

}  // namespace

vexa::Result<Json> set_entity(WsPool& ws, const params::SetEntityParams& p) {
  const std::vector<std::string> ids = util::split_ids(p.entity_id);
  // Unlike get_entity, an empty id list is refused here.
  if (ids.empty()) return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER, "entity_id cannot be empty");

  // Several ids accept only categories, labels (with label_operation) and expose_to. Any
  // per-entity parameter refuses the whole call before anything is sent.
  if (ids.size() > 1) {
    std::vector<std::string> single_only;
    if (p.area_id) single_only.emplace_back("area_id");
    if (p.name) single_only.emplace_back("name");
    if (p.icon) single_only.emplace_back("icon");
    if (p.enabled) single_only.emplace_back("enabled");
    if (p.hidden) single_only.emplace_back("hidden");
    if (p.aliases) single_only.emplace_back("aliases");
    if (p.new_entity_id) single_only.emplace_back("new_entity_id");
    if (p.new_device_name) single_only.emplace_back("new_device_name");
    if (p.disabled_by) single_only.emplace_back("disabled_by");
    if (p.hidden_by) single_only.emplace_back("hidden_by");
    if (!single_only.empty()) {
      return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                            "Bulk operations (multiple entity_ids) only support categories, labels, and expose_to. "
                            "Single-entity parameters provided: " + util::render_list(single_only),
                            {"Use a single entity_id for area_id, name, icon, enabled, hidden, or aliases",
                             "Or remove single-entity parameters to use bulk categories/labels/expose_to"});
    }
  }

  const std::optional<bool> enabled = enabled_wish(p);
  // Comparing the optional with false matches only an explicit disable, never an absent wish.
  // Since enabled and disabled_by are refused for several ids above, this check only ever meets a
  // single id.
  if (enabled == false) {
    for (const auto& id : ids) {
      const std::string domain(util::domain_of(id));
      if (domain != "script" && domain != "automation") continue;
      return error_response(
          ToolErrorCode::VALIDATION_INVALID_PARAMETER,
          fmt::format("Cannot registry-disable {0} entities with ha_set_entity(enabled=False). This removes the entity "
                      "from the state machine and hides it from the UI until it is re-enabled AND the {0}s are reloaded. "
                      "Use ha_call_service('{0}', 'turn_off', entity_id='{1}') instead to disable it without removing it.",
                      domain, id),
          {fmt::format("Use {0}.turn_off to disable the {0} (keeps it visible and manageable)", domain),
           fmt::format("Use {}.turn_on to re-enable it later", domain),
           "ha_set_entity(enabled=False) is for registry-level disable — it fully hides the entity"});
    }
  }
  const std::optional<bool> hidden = hidden_wish(p);

  auto exposure = exposure_settings(p);
  // An invalid expose_to ends the call as a Result error, before any request.
  if (!exposure) return std::unexpected(exposure.error());

  // These are the settings every id shares. Each update copies them and adds its own entity_id.
  EntityUpdateRequest shared;
  shared.labels = p.labels;
  shared.label_operation = p.label_operation;
  shared.categories = p.categories;
  shared.exposure = *exposure;

  if (ids.size() == 1) {
    EntityUpdateRequest request = shared;
    request.entity_id = ids.front();
    request.area_id = p.area_id;
    request.name = p.name;
    request.icon = p.icon;
    request.aliases = p.aliases;
    request.new_entity_id = p.new_entity_id;
    request.new_device_name = p.new_device_name;
    request.enabled = enabled;
    request.hidden = hidden;
    return update_single_entity(ws, request);
  }

  VLOG_INFO(kLogTarget, "Bulk updating {} entities", ids.size());
  // Each id runs a full update_single_entity of its own, label merge and read-back included. The
  // results come back in id order for bulk_summary.
  std::vector<vexa::Result<Json>> results =
      util::run_concurrently(ids.size(), kMaxConcurrentEntityRequests, [&](std::size_t i) {
        EntityUpdateRequest request = shared;
        request.entity_id = ids[i];
        return update_single_entity(ws, request);
      });
  return bulk_summary(ids, results);
}

// ---- ha_remove_entity --------------------------------------------------------------------------

Json remove_entity(WsPool& ws, const params::RemoveEntityParams& params) {
  const std::string& id = params.entity_id;
  // A successful removal answers with just success and the id.
  auto removed = ws.command(ha::commands::entity_registry_remove(id));
  if (removed) return Json{{"success", true}, {"entity_id", id}};
  // A not-found error gets its own error code and hint. Every other failure passes on the Home
  // Assistant message.
  if (util::is_not_found(removed.error())) {
    return error_with_suggestion(ToolErrorCode::ENTITY_NOT_FOUND, "Entity '" + id + "' not found",
                                 "Use ha_search_entities() to find valid entity IDs. The entity may have already been removed.");
  }
  return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                        "Failed to remove entity '" + id + "': " + removed.error().message,
                        {"Check HA logs for details on why the removal was rejected"}, Json{{"entity_id", id}});
}

}  // namespace domobridge::tools::entities

namespace domobridge::tools {

// Each adapter takes only the WebSocket pool from the handles and forwards the parameters
// unchanged.
BodyResult run_ha_get_entity(const ToolHandles& h, params::GetEntityParams&& p) { return entities::get_entity(h.ws, p); }

BodyResult run_ha_set_entity(const ToolHandles& h, params::SetEntityParams&& p) { return entities::set_entity(h.ws, p); }

BodyResult run_ha_remove_entity(const ToolHandles& h, params::RemoveEntityParams&& p) {
  return entities::remove_entity(h.ws, p);
}

}  // namespace domobridge::tools
