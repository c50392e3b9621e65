/*
 * Implements the three script tools on top of Home Assistant's stored script configurations. Every
 * path that names one script first goes through resolve_script_id, so an entity id is turned into
 * the stored configuration's key through the entity registry. Get either lists all script states
 * or fetches one configuration and adds its registry category. Set validates, strips the category
 * and empty blueprint sections from a copy, posts it, then optionally waits for the entity and
 * writes the category. Remove deletes and maps refused deletes through stored_config. The
 * run_ha_config_* functions hand the moved parameters to these bodies.
 */
#include "tools/automation/scripts.hpp"

#include "client/commands/registry.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "error.hpp"
#include "tools/automation/stored_config.hpp"
#include "tools/bodies.hpp"
#include "util/best_practice.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"

namespace domobridge::tools::scripts {

namespace {

namespace bp = util::best_practice;

constexpr std::string_view kPrefix = "script.";
constexpr std::string_view kConfigPath = "/api/config/script/config";

// Adds the prefix without checking for one, so callers pass a bare id: "morning" gives
// "script.morning".
std::string entity_of(std::string_view script_id) { return std::string(kPrefix) + std::string(script_id); }

// Built from the resolved script id, so the message names "script.<script id>" even when the
// caller gave an entity id with another object id.
Json not_found(std::string_view script_id) {
  return error_with_suggestion(ToolErrorCode::ENTITY_NOT_FOUND, "Entity '" + entity_of(script_id) + "' not found",
                               "Verify script_id exists using ha_search_entities(domain_filter='script')");
}

// Used only as the 405 text that refused_delete shows, with a rename workaround as the last
// suggestion.
std::string delete_blocked_text(std::string_view script_id) {
  return stored_config::delete_blocked_text(
      "script", script_id,
      "rename the script with a 'DELETE_' prefix so you can identify and manually delete it later via Settings > "
      "Scripts.");
}

// Members the saved configuration lacks.
std::vector<std::string> missing_members(const Json& config) {
  // A non-object config yields a sentence rather than a member name; set_script joins it after
  // "Missing: ".
  if (!config.is_object()) return {"config must be a JSON object"};
  // A blueprint-based script needs no sequence, so "sequence" is reported only when neither member
  // is present.
  if (!config.contains("use_blueprint") && !config.contains("sequence")) return {"sequence"};
  return {};
}

}  // namespace

// The prefix is compared case-sensitively and stripped once: "script.script.x" gives "script.x".
std::string_view bare_id(std::string_view identifier) {
  return identifier.starts_with(kPrefix) ? identifier.substr(kPrefix.size()) : identifier;
}

vexa::Result<std::string> resolve_script_id(WsPool& ws, std::string_view identifier) {
  const std::string_view bare = bare_id(identifier);
  // Always looks up "script.<bare id>", even when the caller passed a bare id.
  auto entry = ws.command(ha::commands::entity_registry_get(entity_of(bare)));
  if (!entry) {
    // Only a registry that answered "no such entity" makes the bare id the script's id.
    if (util::is_not_found(entry.error())) return std::string(bare);
    return vexa::fail(entry.error());
  }
  // For example "script.morning" whose registry entry has unique_id "1700" resolves to "1700";
  // with no or an empty unique_id it resolves to "morning".
  const std::string_view unique_id = util::text_member(*entry, "unique_id");
  return std::string(unique_id.empty() ? bare : unique_id);
}

Json summarize_script_states(const Json& states) {
  return stored_config::summarize_states(states, kPrefix, /*with_unique_id=*/false);
}

vexa::Result<Json> get_script(const ToolHandles& h, const params::GetScriptParams& p) {
  // Without an identifier the tool lists every script entity's state row, with the row count.
  if (!p.identifier) {
    auto states = h.rest.get_states();
    if (!states) return vexa::fail(states.error());
    Json rows = summarize_script_states(*states);
    // The count is read before rows is moved into out.
    const std::size_t count = rows.size();
    Json out = Json::object();
    out["scripts"] = std::move(rows);
    out["count"] = count;
    return success_response(std::move(out));
  }
  auto script_id = resolve_script_id(h.ws, *p.identifier);
  if (!script_id) return vexa::fail(script_id.error());
  auto config = h.rest.get_script_config(*script_id);
  if (!config) {
    // A not-found answer becomes the ENTITY_NOT_FOUND error object; other failures are passed on.
    if (util::is_not_found(config.error())) return not_found(*script_id);
    return vexa::fail(config.error());
  }
  Json copy = std::move(*config);
  auto category = util::get_entity_category(h.ws, entity_of(*script_id), "script");
  // The category is added only when the registry gave one and the configuration is an object that
  // can take a member.
  if (category && copy.is_object()) copy["category"] = *category;
  Json out = Json::object();
  out["action"] = "get";
  out["script_id"] = *script_id;
  out["config"] = std::move(copy);
  return success_response(std::move(out));
}

vexa::Result<Json> set_script(const ToolHandles& h, const params::SetScriptParams& p) {
  // Works on a copy: the category and empty blueprint sections are removed from it, while p.config
  // stays as given for the warnings below.
  Json config = p.config;
  if (auto missing = missing_members(config); !missing.empty()) {
    return error_with_suggestion(
        ToolErrorCode::VALIDATION_MISSING_PARAMETER,
        "config must include either 'sequence' field (for regular scripts) or 'use_blueprint' field (for "
        "blueprint-based scripts). Missing: " +
            util::join(missing, ", "),
        "Ensure config includes either 'sequence' field (regular scripts) or 'use_blueprint' field (blueprint-based "
        "scripts)");
  }
  const std::optional<std::string> category = stored_config::take_category(config, p.category);
  bp::strip_empty_blueprint_sections(config);

  auto script_id = resolve_script_id(h.ws, p.script_id);
  if (!script_id) return vexa::fail(script_id.error());
  // The default alias is the identifier as given, so "script.foo" becomes the alias "script.foo",
  // not "foo".
  if (!config.contains("alias")) config["alias"] = p.script_id;

  // A path that cannot be built ends the call before any request is sent.
  auto path = rest_path(kConfigPath, {*script_id});
  if (!path) return vexa::fail(path.error());
  auto saved = h.rest.post(*path, config);
  if (!saved) return vexa::fail(saved.error());

  Json out = Json::object();
  out["script_id"] = *script_id;
  out["result"] = std::move(*saved);
  const std::string entity_id = entity_of(*script_id);
  // With wait, a warning goes into out unless the entity becomes queryable within kEntityWait.
  if (p.wait) {
    util::warn_unless_registered(h.rest, entity_id, kEntityWait, h.clock, h.cancelled, "Script", "saved", out);
  }
  // The category goes to the entity registry only after the configuration is saved; its outcome is
  // recorded in out.
  if (category) util::update_entity_category(h.ws, entity_id, *category, "script", out, "script");

  // Checked against the configuration as given, before the category and empty blueprint sections
  // were removed.
  auto warnings = bp::script_best_practice_warnings(p.config);
  if (!warnings.empty()) out["best_practice_warnings"] = warnings;
  return success_response(std::move(out));
}

vexa::Result<Json> remove_script(const ToolHandles& h, const params::RemoveScriptParams& p) {
  // Resolving first makes an entity id delete the configuration stored under its unique_id.
  auto script_id = resolve_script_id(h.ws, p.identifier);
  if (!script_id) return vexa::fail(script_id.error());
  auto path = rest_path(kConfigPath, {*script_id});
  if (!path) return vexa::fail(path.error());
  auto deleted = h.rest.delete_(*path);
  if (!deleted) {
    // Not found gives the ENTITY_NOT_FOUND object, 405 the blocked-DELETE text, and anything else
    // the failure.
    return stored_config::refused_delete(deleted.error(), not_found(*script_id), delete_blocked_text(*script_id));
  }
  Json out = Json::object();
  out["action"] = "delete";
  out["deleted"] = true;
  out["script_id"] = *script_id;
  out["result"] = std::move(*deleted);
  if (p.wait) util::warn_unless_removed(h.rest, entity_of(*script_id), kEntityWait, h.clock, h.cancelled, out);
  return success_response(std::move(out));
}

}  // namespace domobridge::tools::scripts

namespace domobridge::tools {

// These wrappers pass the moved parameters on as const references to the bodies above.
BodyResult run_ha_config_get_script(const ToolHandles& h, params::GetScriptParams&& p) {
  return scripts::get_script(h, p);
}

BodyResult run_ha_config_set_script(const ToolHandles& h, params::SetScriptParams&& p) {
  return scripts::set_script(h, p);
}

BodyResult run_ha_config_remove_script(const ToolHandles& h, params::RemoveScriptParams&& p) {
  return scripts::remove_script(h, p);
}

}  // namespace domobridge::tools
