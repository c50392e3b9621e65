/*
 * Serves the config-entry tools. get_integration reads every entry over REST once. With an
 * entry_id it answers that one entry, optionally opening an options flow to copy its form schema
 * and then aborting it. Otherwise it builds summaries with entry_summary, narrows them by domain
 * and by filter_config_entries, counts states and cuts one page. The enable/disable tool sends a
 * WebSocket command, and the delete tool sends a REST DELETE only after confirm; both pass on Home
 * Assistant's require_restart. Transport failures fail the call, while a missing entry or an
 * unconfirmed delete is answered as an error object.
 */
#include "tools/config/integrations.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "client/commands/config_entries.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/fuzzy_search.hpp"
#include "util/id_lists.hpp"
#include "util/json_members.hpp"

namespace domobridge::tools::integrations {

using util::member;
using util::text_member_or;

// True only for the boolean true: a member of another kind ("yes", 1) counts as false.
bool flag_or_false(const Json& object, std::string_view name) {
  // A missing member gives a null pointer and so false, the same as any value that is not a
  // boolean.
  const Json* v = member(object, name);
  return v && v->is_boolean() && v->get<bool>();
}

namespace {

// The member's value, or null when the entry lacks it.
Json value_or_null(const Json& entry, std::string_view name) { return util::copy_member(entry, name); }

// The not-found answer is an ordinary result, not a failed call; its details repeat the id that
// was asked for.
Json entry_not_found(const std::string& entry_id) {
  Json details = Json::object();
  details["entry_id"] = entry_id;
  return error_response(ToolErrorCode::RESOURCE_NOT_FOUND, "Config entry not found: " + entry_id,
                        {"Use ha_get_integration() without entry_id to see all config entries"}, details);
}

// One entry in full; with include_schema, the schema of its options form, read from an options flow
// that is aborted again at once.
Json one_entry(const ToolHandles& h, const Json& entries, const std::string& entry_id, bool include_schema) {
  // The entry is matched on its "entry_id" member against the caller's id, within the single list
  // read by get_integration.
  const Json* entry = util::find_by_id(entries, "entry_id", entry_id);
  if (!entry) return entry_not_found(entry_id);

  Json data = Json::object();
  data["entry_id"] = entry_id;
  data["entry"] = *entry;
  // The schema is read only when it is asked for and the entry's supports_options is the boolean
  // true; otherwise the answer has no options_schema key at all.
  if (include_schema && flag_or_false(*entry, "supports_options")) {
    // A flow that cannot be started only leaves the schema out.
    if (auto flow = h.rest.start_options_flow(entry_id)) {
      // Once a flow has started, options_schema is always present, and it is null when the flow's
      // answer has no data_schema.
      data["options_schema"] = value_or_null(*flow, "data_schema");
      // The abort's result is discarded: the schema has already been copied, and the answer is the
      // same whether the abort works or not.
      if (const Json* flow_id = member(*flow, "flow_id"); flow_id && flow_id->is_string())
        (void)h.rest.abort_options_flow(flow_id->get_ref<const std::string&>());
    }
  }
  return success_response(std::move(data));
}

// offset + limit, held at the largest value instead of wrapping.
std::size_t saturating_end(std::size_t offset, std::size_t limit) {
  // Example: offset 20 and limit 10 give 30; offset max-5 and limit 10 give max, because 10 > 5.
  return limit > std::numeric_limits<std::size_t>::max() - offset ? std::numeric_limits<std::size_t>::max()
                                                                   : offset + limit;
}

// Steps in order: domain filter, text search, state counts over all matches, then the page of
// offset..offset+limit.
Json entry_list(const Json& entries, const params::GetIntegrationParams& p) {
  std::optional<std::string> domain_filter;
  if (p.domain) domain_filter = util::to_lower(*p.domain);
  // Naming a domain always includes options in the summaries, even when include_options is false.
  const bool with_options = p.domain.has_value() || p.include_options;

  std::vector<Json> summaries;
  for (const Json& entry : util::as_list(entries)) {
    if (domain_filter) {
      const Json* domain = member(entry, "domain");
      // Under a domain filter, an entry whose domain is missing or not a text is dropped.
      if (!domain || !domain->is_string() || util::to_lower(domain->get_ref<const std::string&>()) != *domain_filter)
        continue;
    }
    summaries.push_back(entry_summary(entry, with_options));
  }
  // A query made only of white space is ignored and every entry left by the domain filter is kept.
  if (p.query && !util::trim_white_space(*p.query).empty())
    summaries = filter_config_entries(std::move(summaries), *p.query, p.exact_match);

  // The counts cover all matches, not just the page, and a missing state counts as "unknown".
  // Example: three loaded and one setup_error give {"loaded":3,"setup_error":1}, with keys in
  // first-seen order because the JSON is ordered.
  Json states = Json::object();
  for (const Json& summary : summaries) {
    const std::string key = text_member_or(summary, "state", "unknown");
    auto it = states.find(key);
    if (it == states.end()) states[key] = 1;
    else *it = it->get<std::uint64_t>() + 1;
  }

  const std::size_t total = summaries.size();
  Json page = Json::array();
  // An offset at or past the total gives an empty page, not an error.
  if (p.offset < total) {
    // Example: total 25, offset 20, limit 10 give end 25, returned 5 and has_more false.
    const std::size_t end = std::min(total, saturating_end(p.offset, p.limit));
    for (std::size_t i = p.offset; i < end; ++i) page.push_back(std::move(summaries[i]));
  }
  const std::size_t returned = page.size();

  Json data = Json::object();
  data["total"] = total;
  data["offset"] = p.offset;
  data["limit"] = p.limit;
  data["returned"] = returned;
  // returned is never more than total - offset, so the sum cannot wrap. Example: offset 0, limit
  // 10, total 25 give true.
  data["has_more"] = p.offset < total && p.offset + returned < total;
  data["entries"] = std::move(page);
  data["state_summary"] = std::move(states);
  // The query is echoed untrimmed, as the caller gave it.
  data["query"] = p.query ? Json(*p.query) : Json(nullptr);
  Json out = success_response(std::move(data));
  // domain_filter sits at the top level of the response, beside the data, and only when a domain
  // was given.
  if (domain_filter) out["domain_filter"] = *domain_filter;
  return out;
}

}  // namespace

// The keys always come in the same order. Absent text members become null, and the two supports_*
// flags become false unless they are booleans.
Json entry_summary(const Json& entry, bool with_options) {
  Json s = Json::object();
  for (const char* name : {"entry_id", "domain", "title", "state", "source"}) s[name] = value_or_null(entry, name);
  for (const char* name : {"supports_options", "supports_unload"}) {
    const Json* v = member(entry, name);
    s[name] = v && v->is_boolean() ? *v : Json(false);
  }
  s["disabled_by"] = value_or_null(entry, "disabled_by");
  if (with_options) {
    const Json* options = member(entry, "options");
    // An entry without options shows an empty object.
    s["options"] = options ? *options : Json::object();
  }
  // The pref_* members are copied only when present, whatever their type.
  for (const char* name : {"pref_disable_new_entities", "pref_disable_polling"})
    if (const Json* v = member(entry, name)) s[name] = *v;
  return s;
}

std::vector<Json> filter_config_entries(std::vector<Json> summaries, std::string_view query, bool exact_match) {
  const std::string needle = util::to_lower(query);
  std::vector<std::pair<std::uint32_t, Json>> kept;
  for (Json& summary : summaries) {
    const std::string domain = util::to_lower(util::text_member(summary, "domain"));
    const std::string title = util::to_lower(util::text_member(summary, "title"));
    std::uint32_t score = 0;
    // A substring hit in domain or title scores 100, whatever exact_match says.
    if (domain.find(needle) != std::string::npos || title.find(needle) != std::string::npos) {
      score = 100;
    } else if (!exact_match) {
      // The fuzzy score is the better partial_ratio against domain and title; below
      // kFuzzyMatchScore (70) the entry is dropped.
      score = std::max(util::partial_ratio(needle, domain), util::partial_ratio(needle, title));
      if (score < kFuzzyMatchScore) continue;
    } else {
      continue;
    }
    kept.emplace_back(score, std::move(summary));
  }
  // The sort is descending by score, and stable_sort keeps the list order among equal scores.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Json> out;
  out.reserve(kept.size());
  for (auto& [score, summary] : kept) out.push_back(std::move(summary));
  return out;
}

vexa::Result<Json> get_integration(const ToolHandles& h, const params::GetIntegrationParams& p) {
  auto entries = h.rest.get_config_entries();
  if (!entries) return vexa::fail(entries.error());
  // An entry_id takes precedence: the domain, query and paging parameters are then ignored.
  if (p.entry_id) return one_entry(h, *entries, *p.entry_id, p.include_schema);
  return entry_list(*entries, p);
}

}  // namespace domobridge::tools::integrations

namespace domobridge::tools {

using integrations::Json;

BodyResult run_ha_get_integration(const ToolHandles& h, params::GetIntegrationParams&& p) {
  return integrations::get_integration(h, p);
}

BodyResult run_ha_set_integration_enabled(const ToolHandles& h, params::SetIntegrationEnabledParams&& p) {
  // The command takes "disabled", the negation of enabled.
  auto answer = h.ws.command(ha::commands::config_entry_set_disabled(p.entry_id, !p.enabled));
  if (!answer) return vexa::fail(answer.error());
  // A missing or non-boolean require_restart counts as false.
  const bool require_restart = integrations::flag_or_false(*answer, "require_restart");

  Json data = Json::object();
  data["message"] = std::string("Integration ") + (p.enabled ? "enabled" : "disabled") + " successfully";
  data["entry_id"] = p.entry_id;
  data["enabled"] = p.enabled;
  data["require_restart"] = require_restart;
  data["note"] = require_restart ? "Home Assistant restart required for changes to take effect."
                 : p.enabled     ? "Integration has been loaded."
                                 : "Integration has been unloaded.";
  return success_response(std::move(data));
}

BodyResult run_ha_delete_config_entry(const ToolHandles& h, params::DeleteIntegrationParams&& p) {
  // Without confirm, nothing is sent and the warning is returned both as the suggestion and in the
  // details.
  if (!p.confirm) {
    const std::string warning = "This will permanently delete the config entry. This cannot be undone.";
    Json details = Json::object();
    details["entry_id"] = p.entry_id;
    details["warning"] = warning;
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          "Deletion not confirmed. Set confirm=true to proceed.", {warning}, details);
  }
  // The id is one path segment: it cannot name another resource.
  auto path = rest_path("/api/config/config_entries/entry", {p.entry_id});
  // A path that cannot be built fails the call before any request is made.
  if (!path) return vexa::fail(path.error());
  auto answer = h.rest.delete_(*path);
  if (!answer) return vexa::fail(answer.error());
  // A missing or non-boolean require_restart counts as false, which selects the "permanently
  // removed" note.
  const bool require_restart = integrations::flag_or_false(*answer, "require_restart");

  Json data = Json::object();
  data["message"] = "Config entry deleted successfully";
  data["entry_id"] = p.entry_id;
  data["deleted"] = true;
  data["require_restart"] = require_restart;
  data["note"] = require_restart ? "Home Assistant restart required to complete removal."
                                 : "The integration has been permanently removed.";
  return success_response(std::move(data));
}

}  // namespace domobridge::tools
