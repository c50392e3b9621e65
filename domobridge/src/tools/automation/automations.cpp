/*
 * Implements the get, set and remove automation tools over Home Assistant's REST configuration
 * endpoint. An identifier is either an entity id (prefix "automation.") or the automation's unique
 * id. resolve_automation_id maps an entity id to a unique id through the state's `id` attribute,
 * and entity_with_unique_id searches the state list the other way. The set tool checks and
 * normalizes the config, then creates or resolves a unique id and posts the body. Afterwards it
 * finds the entity so it can wait on it and tag it with a category.
 */
#include "tools/automation/automations.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "client/rest.hpp"
#include "error.hpp"
#include "tools/automation/stored_config.hpp"
#include "tools/bodies.hpp"
#include "util/best_practice.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"

namespace domobridge::tools::automations {

namespace {

namespace bp = util::best_practice;

constexpr std::string_view kPrefix = "automation.";
constexpr std::string_view kConfigPath = "/api/config/automation/config";

// The configuration path of one automation; the id is one encoded path segment.
vexa::Result<std::string> config_path(std::string_view unique_id) { return rest_path(kConfigPath, {unique_id}); }

// The attribute "id" of a state as text; empty when missing or not a string.
std::string_view attribute_id(const Json& state) {
  const Json* attributes = util::member(state, "attributes");
  return attributes ? util::text_member(*attributes, "id") : std::string_view();
}

// The not-found object of the get and remove tools.
Json not_found(std::string_view identifier, std::string_view action, bool with_reason) {
  // Get passes with_reason true and remove passes false, so only the get answer carries `reason`.
  Json out = resource_not_found_error("Automation", identifier);
  out["action"] = std::string(action);
  if (with_reason) out["reason"] = "not_found";
  return out;
}

// Members the saved configuration lacks, in the order they are reported.
std::vector<std::string> missing_members(const Json& config) {
  // A non-object yields a message instead of member names, which the caller still joins into
  // "Missing required fields: ...".
  if (!config.is_object()) return {"config must be a JSON object"};
  std::vector<std::string> missing;
  if (!config.contains("alias")) missing.emplace_back("alias");
  // With use_blueprint only `alias` is checked: {"use_blueprint":{}} yields ["alias"].
  if (config.contains("use_blueprint")) return missing;
  if (!config.contains("trigger") && !config.contains("triggers")) missing.emplace_back("trigger");
  // Either the singular or the plural key satisfies each check: {"alias":"x","triggers":[]} yields
  // ["action"].
  if (!config.contains("action") && !config.contains("actions")) missing.emplace_back("action");
  return missing;
}

// Looks for a newly created automation's entity after each of the pauses; a failed state list counts
// as not found yet.
std::optional<std::string> search_created_entity(const ToolHandles& h, std::string_view unique_id) {
  // Each lookup follows its pause, so the list is never read before the first pause. Cancellation
  // is checked before every pause and ends the search as not found.
  for (auto pause : kCreatedSearchPauses) {
    if (util::is_cancelled(h.cancelled)) return std::nullopt;
    h.clock.sleep_for(pause);
    auto states = h.rest.get_states();
    if (!states) continue;
    if (auto found = entity_with_unique_id(*states, unique_id)) return found;
  }
  return std::nullopt;
}

std::string delete_blocked_text(std::string_view unique_id) {
  return stored_config::delete_blocked_text(
      "automation", unique_id,
      "disable the automation and rename it with a 'DELETE_' prefix (e.g., 'DELETE_" + std::string(unique_id) +
          "') so you can identify and manually delete it later via the Home Assistant UI (Settings > Automations & "
          "Scenes).");
}

}  // namespace

// Only the prefix is checked; "automation." alone counts as an entity id.
bool is_entity_id(std::string_view identifier) { return identifier.starts_with(kPrefix); }

vexa::Result<std::string> resolve_automation_id(const RestClient& rest, std::string_view identifier) {
  // Anything without the prefix is taken as a unique id as it stands, without any request.
  if (!is_entity_id(identifier)) return std::string(identifier);
  auto state = rest.get_state(identifier);
  if (!state) return vexa::fail(state.error());
  const Json* attributes = util::member(*state, "attributes");
  const Json* id = attributes ? util::member(*attributes, "id") : nullptr;
  // An `id` attribute that is present but not a string falls through to the resolution failure.
  if (id && id->is_string()) return id->get<std::string>();
  return vexa::fail("Could not resolve unique_id for " + std::string(identifier));
}

std::optional<std::string> entity_with_unique_id(const Json& states, std::string_view unique_id) {
  for (const Json& state : util::as_list(states)) {
    const Json* entity = util::member(state, "entity_id");
    // Entries without a string entity_id and non-automation entities are skipped; the first match
    // wins.
    if (!entity || !entity->is_string() || !is_entity_id(entity->get_ref<const std::string&>())) continue;
    if (attribute_id(state) == unique_id) return entity->get<std::string>();
  }
  return std::nullopt;
}

std::optional<std::string> find_automation_entity(const RestClient& rest, std::string_view identifier) {
  // An entity id comes back unchanged, with no check that the entity exists.
  if (is_entity_id(identifier)) return std::string(identifier);
  auto states = rest.get_states();
  // A failed state list is reported the same as no match.
  if (!states) return std::nullopt;
  return entity_with_unique_id(*states, identifier);
}

Json summarize_automation_states(const Json& states) {
  return stored_config::summarize_states(states, kPrefix, /*with_unique_id=*/true);
}

std::string new_unique_id(const util::Clock& clock) {
  // The smallest id not yet given out by this process.
  static std::atomic<std::uint64_t> next_free{0};
  // Wall-clock time in whole milliseconds. A negative or NaN reading fails `ms > 0` and becomes 0,
  // so the ids then come only from the counter.
  const double ms = std::floor(util::wall_ms(clock));
  const std::uint64_t now = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
  std::uint64_t seen = next_free.load();
  std::uint64_t id = 0;
  do {
    id = std::max(now, seen);
  } while (!next_free.compare_exchange_weak(seen, id + 1));
  return std::to_string(id);
}

vexa::Result<Json> config_set_automation(const ToolHandles& h, const params::SetAutomationParams& p) {
  // Works on a copy; the best-practice warnings further down read the caller's unnormalized
  // p.config.
  Json config = p.config;
  const std::optional<std::string> category = stored_config::take_category(config, p.category);
  bp::normalize_section_keys(config);
  bp::strip_empty_blueprint_sections(config);

  if (auto missing = missing_members(config); !missing.empty()) {
    return error_with_suggestion(
        ToolErrorCode::CONFIG_MISSING_REQUIRED_FIELDS, "Missing required fields: " + util::join(missing, ", "),
        "Ensure required fields: alias, trigger, action (or alias + use_blueprint for blueprint automations)");
  }
  const Json* config_id = util::member(config, "id");
  // A body id is refused only when no identifier was given. With an identifier, the body's id is
  // overwritten below anyway.
  if (!p.identifier && config_id && config_id->is_string()) {
    const std::string id = config_id->get<std::string>();
    return error_with_suggestion(
        ToolErrorCode::VALIDATION_INVALID_PARAMETER,
        "Config contains 'id' field ('" + id +
            "') but no identifier was provided. This would create a duplicate automation instead of updating the "
            "existing one.",
        "To update, pass identifier='" + id +
            "' (or the automation's entity_id). To create a genuinely new automation, remove the 'id' field from the "
            "config.");
  }

  const bool created = !p.identifier;
  std::string unique_id;
  if (created) {
    unique_id = new_unique_id(h.clock);
  } else {
    // Resolving an entity id costs one state read, and any resolution failure ends the call with
    // that error.
    auto resolved = resolve_automation_id(h.rest, *p.identifier);
    if (!resolved) return vexa::fail(resolved.error());
    unique_id = std::move(*resolved);
  }
  // Home Assistant stores the body's "id", not the path's: a body carrying another automation's id
  // would overwrite that one's key. The saved body always carries the id it is saved under.
  config["id"] = unique_id;

  auto path = config_path(unique_id);
  if (!path) return vexa::fail(path.error());
  auto saved = h.rest.post(*path, config);
  if (!saved) return vexa::fail(saved.error());

  Json out = Json::object();
  out["unique_id"] = unique_id;
  out["created"] = created;
  out["result"] = std::move(*saved);

  std::optional<std::string> entity_id;
  // A new automation's entity may not be registered yet, so it is searched after pauses; an update
  // looks only once.
  if (created) {
    entity_id = search_created_entity(h, unique_id);
  } else {
    entity_id = find_automation_entity(h.rest, *p.identifier);
  }

  // Waiting happens only when an entity was found and the caller asked for it.
  if (entity_id && p.wait) {
    util::warn_unless_registered(h.rest, *entity_id, kEntityWait, h.clock, h.cancelled, "Automation", "saved", out);
  }
  // The category is applied only when an entity was found to attach it to.
  if (category && entity_id) util::update_entity_category(h.ws, *entity_id, *category, "automation", out, "automation");

  auto warnings = bp::best_practice_warnings(p.config);
  if (!warnings.empty()) out["best_practice_warnings"] = warnings;
  return success_response(std::move(out));
}

vexa::Result<Json> get_automation(const ToolHandles& h, const params::GetAutomationParams& p) {
  if (!p.identifier) {
    auto states = h.rest.get_states();
    if (!states) return vexa::fail(states.error());
    Json rows = summarize_automation_states(*states);
    Json out = Json::object();
    const std::size_t count = rows.size();
    out["automations"] = std::move(rows);
    out["count"] = count;
    return success_response(std::move(out));
  }
  const std::string& identifier = *p.identifier;
  auto unique_id = resolve_automation_id(h.rest, identifier);
  auto config = unique_id ? h.rest.get_automation_config(*unique_id)
                          : vexa::Result<Json>(vexa::fail(unique_id.error()));
  if (!config) {
    // Resolution failures and config-read failures reach the same check; either kind of not-found
    // gives the not-found object with its reason.
    if (util::is_not_found(config.error())) return not_found(identifier, "get", true);
    return vexa::fail(config.error());
  }
  Json copy = std::move(*config);
  bp::normalize_section_keys(copy);
  if (copy.is_object() && copy.contains("trigger")) bp::add_trigger_platform(copy["trigger"]);
  // The category is best effort: a missing entity or category just leaves the member out.
  if (auto entity = find_automation_entity(h.rest, identifier)) {
    auto category = util::get_entity_category(h.ws, *entity, "automation");
    if (category && copy.is_object()) copy["category"] = *category;
  }
  Json out = Json::object();
  out["action"] = "get";
  out["identifier"] = identifier;
  out["config"] = std::move(copy);
  return success_response(std::move(out));
}

vexa::Result<Json> remove_automation(const ToolHandles& h, const params::RemoveAutomationParams& p) {
  const std::string& identifier = p.identifier;
  // Looked up before the delete, so that there is an entity to wait on once it is gone.
  const auto entity_id = find_automation_entity(h.rest, identifier);
  auto unique_id = resolve_automation_id(h.rest, identifier);
  if (!unique_id) {
    if (util::is_not_found(unique_id.error())) return not_found(identifier, "delete", false);
    return vexa::fail(unique_id.error());
  }
  auto path = config_path(*unique_id);
  if (!path) return vexa::fail(path.error());
  auto deleted = h.rest.delete_(*path);
  if (!deleted) {
    // The helper receives both the not-found object and the blocked text and picks from the error
    // which one to return.
    return stored_config::refused_delete(deleted.error(), not_found(identifier, "delete", false),
                                         delete_blocked_text(*unique_id));
  }
  Json out = Json::object();
  out["deleted"] = true;
  out["unique_id"] = *unique_id;
  out["action"] = "delete";
  out["result"] = std::move(*deleted);
  if (entity_id && p.wait) util::warn_unless_removed(h.rest, *entity_id, kEntityWait, h.clock, h.cancelled, out);
  return success_response(std::move(out));
}

}  // namespace domobridge::tools::automations

namespace domobridge::tools {

// These bodies take their params by rvalue but pass them on only as const references.
BodyResult run_ha_config_get_automation(const ToolHandles& h, params::GetAutomationParams&& p) {
  return automations::get_automation(h, p);
}

BodyResult run_ha_config_set_automation(const ToolHandles& h, params::SetAutomationParams&& p) {
  return automations::config_set_automation(h, p);
}

BodyResult run_ha_config_remove_automation(const ToolHandles& h, params::RemoveAutomationParams&& p) {
  return automations::remove_automation(h, p);
}

}  // namespace domobridge::tools
