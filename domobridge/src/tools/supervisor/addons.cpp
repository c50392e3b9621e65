// ha_get_addon: the installed add-ons (with their figures on request), the add-on store, or one
// add-on's information, all through the Supervisor request of Home Assistant.
#include "tools/supervisor/addons.hpp"

#include <vector>

#include "client/commands/supervisor.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/addon_slug.hpp"
#include "util/concurrency.hpp"
#include "util/fuzzy_search.hpp"
#include "util/json_members.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::addons {

namespace {

std::string text_or_empty(const Json& object, std::string_view name) { return std::string(util::text_member(object, name)); }

// A missing or non-boolean member gives `fallback`.
bool bool_or(const Json& object, std::string_view name, bool fallback) {
  const Json* v = util::member(object, name);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// The array member of an object reply, copied; empty when either is missing.
Json array_member(const Json& reply, std::string_view name) {
  const Json* v = util::member(reply, name);
  return v && v->is_array() ? *v : Json::array();
}

// All four figure names are always keys of the result, whatever the reply holds.
Json stats_summary(const Json& reply) {
  Json out = Json::object();
  for (const char* name : {"cpu_percent", "memory_percent", "memory_usage", "memory_limit"})
    out[name] = util::copy_member(reply, name);
  return out;
}

Json installed_summary(const Json& addon) {
  Json out = Json::object();
  out["name"] = util::copy_member(addon, "name");
  out["slug"] = text_or_empty(addon, "slug");
  out["description"] = util::copy_member(addon, "description");
  out["version"] = util::copy_member(addon, "version");
  // These entries come from the installed listing, so installed is fixed to true, and
  // update_available defaults to false.
  out["installed"] = true;
  out["state"] = text_or_empty(addon, "state");
  out["update_available"] = bool_or(addon, "update_available", false);
  out["repository"] = util::copy_member(addon, "repository");
  return out;
}

Json store_summary(const Json& addon) {
  Json out = Json::object();
  for (const char* name : {"name", "slug", "description", "version"}) out[name] = util::copy_member(addon, name);
  // A store entry counts as available and not installed unless the reply holds booleans saying
  // otherwise.
  out["available"] = bool_or(addon, "available", true);
  out["installed"] = bool_or(addon, "installed", false);
  for (const char* name : {"repository", "url", "icon", "logo"}) out[name] = util::copy_member(addon, name);
  return out;
}

Json repository_summary(const Json& repository) {
  Json out = Json::object();
  for (const char* name : {"slug", "name", "source", "maintainer"}) out[name] = util::copy_member(repository, name);
  return out;
}

Json invalid_slug(std::string_view slug) {
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, util::invalid_addon_slug_message(slug),
                        {"Use ha_get_addon() to list the installed add-ons and their slugs"}, Json{{"slug", slug}});
}

vexa::Result<Json> one_addon(WsPool& ws, const std::string& slug) {
  // The slug is checked before it is placed in the endpoint path. An invalid one returns the error
  // object as the tool's answer without any request being made.
  if (!util::is_valid_addon_slug(slug)) return invalid_slug(slug);
  auto info = supervisor_api(ws, "/addons/" + slug + "/info", "get");
  // Failures pass on unchanged, including the missing-Supervisor error from supervisor_api.
  if (!info) return vexa::fail(info.error());
  Json out = Json::object();
  out["addon"] = std::move(*info);
  return success_response(std::move(out));
}

bool passes_store_filters(const Json& addon, const std::optional<std::string>& query,
                          const std::optional<std::string>& repository) {
  // The query matches case-insensitively as a substring of the name or description, while the
  // repository must match exactly. An absent filter lets every add-on through.
  if (query) {
    const std::string needle = util::to_lower(*query);
    const bool in_name = util::to_lower(util::text_member(addon, "name")).find(needle) != std::string::npos;
    const bool in_description =
        util::to_lower(util::text_member(addon, "description")).find(needle) != std::string::npos;
    if (!in_name && !in_description) return false;
  }
  return !repository || util::text_member(addon, "repository") == *repository;
}

vexa::Result<Json> store_listing(WsPool& ws, const params::GetAddonParams& p) {
  auto store = supervisor_api(ws, "/store", "get");
  if (!store) return vexa::fail(store.error());
  // Missing arrays become empty, so a reply of the wrong shape gives zero counts rather than a
  // failure.
  const Json repositories = array_member(*store, "repositories");
  const Json addons = array_member(*store, "addons");

  Json repository_summaries = Json::array();
  for (const auto& repository : repositories) repository_summaries.push_back(repository_summary(repository));
  Json kept = Json::array();
  std::uint64_t installed = 0;
  for (const auto& addon : addons) {
    if (!passes_store_filters(addon, p.query, p.repository)) continue;
    Json summary = store_summary(addon);
    // store_summary always sets "installed" to a boolean, so get<bool> here cannot throw; only
    // kept add-ons are counted.
    if (summary["installed"].get<bool>()) ++installed;
    kept.push_back(std::move(summary));
  }

  Json out = Json::object();
  const std::uint64_t total = kept.size();
  out["repositories"] = std::move(repository_summaries);
  out["addons"] = std::move(kept);
  // The add-on counts describe the filtered add-ons, but repository_count counts every repository.
  // For example, 12 kept with 3 installed gives not_installed 9.
  out["summary"] = Json{{"total_available", total},
                        {"installed", installed},
                        {"not_installed", total - installed},
                        {"repository_count", repositories.size()}};
  out["filters_applied"] = Json{{"query", p.query ? Json(*p.query) : Json(nullptr)},
                                {"repository", p.repository ? Json(*p.repository) : Json(nullptr)}};
  return success_response(std::move(out));
}

}  // namespace

vexa::Error supervisor_missing(const vexa::Error& cause) {
  // The error object is built and dumped once, on the first call, and reused; each call wraps its
  // own cause with that text.
  static const std::string text = vexa::json::dump(error_response(
      ToolErrorCode::COMPONENT_NOT_INSTALLED,
      "The Home Assistant Supervisor is not available: this installation has none.",
      {"Add-ons and the Supervisor's API need Home Assistant OS or a Supervised installation",
       "Home Assistant Core and Container installations run without a Supervisor"}));
  return cause.context(text);
}

vexa::Result<Json> supervisor_api(WsPool& ws, std::string_view path, std::string_view method, const Json* data_object) {
  auto reply = ws.command(data_object ? ha::commands::supervisor_api(path, method, *data_object)
                                      : ha::commands::supervisor_api(path, method));
  // Home Assistant registers "supervisor/api" only when it runs under a Supervisor; without one it
  // refuses the command as unknown, which says nothing of why to whoever reads it.
  if (!reply && reply.error().remote_code == "unknown_command") {
    return vexa::fail(supervisor_missing(reply.error()));
  }
  return reply;
}

vexa::Result<Json> list_installed_addons(WsPool& ws, bool include_stats) {
  auto reply = supervisor_api(ws, "/addons", "get");
  if (!reply) return vexa::fail(reply.error());
  const Json addons = array_member(*reply, "addons");

  // The running add-ons with a slug, by position; their figures are asked for a few at a time.
  std::vector<std::size_t> picked;
  // Figures are asked for only when requested, and only for started add-ons that have a slug.
  if (include_stats) {
    for (std::size_t i = 0; i < addons.size(); ++i) {
      if (util::text_member(addons[i], "state") == "started" && !util::text_member(addons[i], "slug").empty())
        picked.push_back(i);
    }
  }
  // Results are stored by add-on position. An add-on that was not picked stays empty and gets no
  // "stats" key.
  std::vector<std::optional<Json>> stats(addons.size());
  // At most kStatsInFlight (8) requests run at once, and figures[k] belongs to picked[k]. A failed
  // request or an invalid slug yields null, which still appears as "stats": null.
  auto figures = util::run_concurrently(picked.size(), kStatsInFlight, [&](std::size_t k) -> Json {
    const std::string slug(util::text_member(addons[picked[k]], "slug"));
    // A slug the Supervisor gave us that could still change the endpoint is not asked for.
    if (!util::is_valid_addon_slug(slug)) return nullptr;
    auto reply = supervisor_api(ws, "/addons/" + slug + "/stats", "get");
    return reply ? stats_summary(*reply) : Json(nullptr);
  });
  for (std::size_t k = 0; k < picked.size(); ++k) stats[picked[k]] = std::move(figures[k]);

  Json summaries = Json::array();
  std::uint64_t running = 0;
  std::uint64_t updates = 0;
  for (std::size_t i = 0; i < addons.size(); ++i) {
    Json summary = installed_summary(addons[i]);
    if (stats[i]) summary["stats"] = std::move(*stats[i]);
    summaries.push_back(std::move(summary));
    // Every state other than "started" counts as stopped, since stopped is total minus running.
    if (util::text_member(addons[i], "state") == "started") ++running;
    const Json* update = util::member(addons[i], "update_available");
    if (update && update->is_boolean() && update->get<bool>()) ++updates;
  }

  Json out = Json::object();
  const std::uint64_t total = addons.size();
  out["addons"] = std::move(summaries);
  out["summary"] = Json{
      {"total_installed", total}, {"running", running}, {"stopped", total - running}, {"updates_available", updates}};
  return success_response(std::move(out));
}

vexa::Result<Json> get_addon(WsPool& ws, const params::GetAddonParams& p) {
  // A slug takes precedence over source. Source is compared lower-cased, so "Installed" works, and
  // an invalid one is echoed lower-cased.
  if (p.slug) return one_addon(ws, *p.slug);
  const std::string source = util::to_lower(p.source);
  if (source == "installed") return list_installed_addons(ws, p.include_stats);
  if (source == "available") return store_listing(ws, p);
  return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                               "Invalid source: '" + source + "'. Must be 'installed' or 'available'.",
                               "Valid sources: installed, available");
}

}  // namespace domobridge::tools::addons

namespace domobridge::tools {

BodyResult run_ha_get_addon(const ToolHandles& h, params::GetAddonParams&& p) { return addons::get_addon(h.ws, p); }

BodyResult run_ha_call_addon_api(const ToolHandles& h, params::CallAddonApiParams&& p) {
  return addons::call_addon_api(h, p);
}

}  // namespace domobridge::tools
