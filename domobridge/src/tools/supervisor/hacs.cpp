// The HACS tools: search, one repository's record, adding a custom repository, and downloads.
#include "tools/supervisor/hacs.hpp"

#include <algorithm>
#include <limits>

#include "client/commands/hacs.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/fuzzy_search.hpp"
#include "util/json_members.hpp"
#include "vexa/json_text.hpp"
#include "vexa/text.hpp"

namespace domobridge::tools::hacs {

namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// Adds without wrapping: when a + b would pass kMaxU64 the result stays at kMaxU64. For example,
// offset kMaxU64 - 1 plus limit 10 gives kMaxU64, so has_more and next_offset never wrap around to
// a small number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMaxU64 - b ? kMaxU64 : a + b; }

// A failure whose whole text is the error object, written compactly.
vexa::Error object_error(const Json& error_object) { return vexa::Error(vexa::json::dump(error_object)); }

// A count of HACS: a non-negative integer, else 0.
std::uint64_t count_of(const Json& object, std::string_view name) {
  const Json* v = util::member(object, name);
  if (!v) return 0;
  // An unsigned value is read directly, so values above the int64 range are kept. Negative
  // integers, floats, strings and a missing member all give 0.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return 0;
}

// Only a JSON boolean true counts: the string "true", the number 1 or a missing member all give
// false.
bool is_true(const Json& object, std::string_view name) {
  const Json* v = util::member(object, name);
  return v && v->is_boolean() && v->get<bool>();
}

// HACS files Lovelace cards under "plugin", and results show them as "lovelace". This is the
// reverse of the alias table, so the caller sees the same word it filters with.
std::string display_category(std::string_view category) {
  return category == "plugin" ? std::string("lovelace") : std::string(category);
}

// Non-string entries of "authors" are dropped, and a missing or non-array member gives an empty
// list.
std::vector<std::string> author_names(const Json& record) {
  std::vector<std::string> out;
  const Json* authors = util::member(record, "authors");
  if (authors && authors->is_array()) {
    for (const auto& a : *authors)
      if (a.is_string()) out.push_back(a.get<std::string>());
  }
  return out;
}

// Exact, case-sensitive match against a category that has already been normalized; a missing or
// non-string category never matches.
bool has_category(const Json& record, const std::string& category) {
  const Json* v = util::member(record, "category");
  return v && v->is_string() && v->get_ref<const std::string&>() == category;
}

bool contains(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// Relevance is a sum of fixed weights, one for each field containing the lower-cased query: name
// 100, full_name 50, description 30, authors 20. For example, a query "card" found in the name and
// description only scores 130. A record matching nothing scores 0 and is dropped by the caller.
std::uint64_t score_of(const Json& record, const std::vector<std::string>& authors, const std::string& query) {
  // Authors are joined with single spaces, so a query containing a space can match across the end
  // of one name and the start of the next.
  std::string joined;
  for (std::size_t i = 0; i < authors.size(); ++i) {
    if (i) joined += ' ';
    joined += authors[i];
  }
  std::uint64_t score = 0;
  if (contains(util::to_lower(util::text_member(record, "name")), query)) score += 100;
  if (contains(util::to_lower(util::text_member(record, "full_name")), query)) score += 50;
  if (contains(util::to_lower(util::text_member(record, "description")), query)) score += 30;
  if (contains(util::to_lower(joined), query)) score += 20;
  return score;
}

// installed_version is null unless installed is true, and pending_update and domain are present
// only for installed repositories. score is present only when the search had a non-blank query.
Json result_item(const Json& record, const std::vector<std::string>& authors, std::optional<std::uint64_t> score) {
  const bool installed = is_true(record, "installed");
  Json item = Json::object();
  item["name"] = util::copy_member(record, "name");
  item["full_name"] = util::copy_member(record, "full_name");
  item["description"] = util::copy_member(record, "description");
  item["category"] = display_category(util::text_member(record, "category"));
  item["id"] = util::copy_member(record, "id");
  item["stars"] = count_of(record, "stars");
  item["downloads"] = count_of(record, "downloads");
  item["authors"] = authors;
  item["installed"] = installed;
  item["installed_version"] = installed ? util::copy_member(record, "installed_version") : Json(nullptr);
  item["available_version"] = util::copy_member(record, "available_version");
  if (score) item["score"] = *score;
  if (installed) {
    item["pending_update"] = is_true(record, "pending_upgrade");
    item["domain"] = util::copy_member(record, "domain");
  }
  return item;
}

// HACS's id of a listed repository as text: digits of a non-negative integer, a string as it is,
// anything else as its compact JSON, and the empty text when there is none.
std::string id_text(const Json& record) {
  // A negative integer is not unsigned, so it falls to the compact JSON form, which keeps the
  // minus sign.
  const Json* id = util::member(record, "id");
  if (!id) return "";
  if (id->is_number_unsigned()) return std::to_string(id->get<std::uint64_t>());
  if (id->is_string()) return id->get<std::string>();
  return vexa::json::dump(*id);
}

// Each call sends the list command again; nothing is kept between calls, so hacs_search and
// find_hacs_repository each fetch the list anew.
vexa::Result<Json> repository_list(WsPool& ws) { return ws.command(ha::commands::hacs_repositories_list()); }

}  // namespace

// Any successful reply to the info command is enough, and its content is discarded.
vexa::Result<void> check_hacs(WsPool& ws) {
  auto info = ws.command(ha::commands::hacs_info());
  if (info) return {};
  const vexa::Error& failure = info.error();
  // Home Assistant answers a command that no integration registered with the code unknown_command.
  if (failure.remote_code == "unknown_command") {
    // The error object becomes the failure's whole text, so each tool passes it on unchanged with
    // vexa::fail.
    return vexa::fail(object_error(error_response(
        ToolErrorCode::COMPONENT_NOT_INSTALLED, "HACS is not installed.",
        {"Install HACS from " + std::string(kHacsWebsite), "Restart Home Assistant after HACS installation"})));
  }
  // Any other remote code, or none, keeps failure.message in the text after the fixed prefix.
  return vexa::fail(object_error(error_response(
      ToolErrorCode::COMPONENT_NOT_INSTALLED, "HACS is installed but not responding: " + failure.message,
      {"Restart Home Assistant", "Check Home Assistant logs for HACS errors", "Verify HACS is up to date"})));
}

const std::vector<std::pair<std::string_view, std::string_view>>& hacs_category_aliases() {
  // Built once, on first use. Every entry except lovelace maps to itself, so the table also serves
  // as the list of words with a known category.
  static const std::vector<std::pair<std::string_view, std::string_view>> table = {
      {"lovelace", "plugin"},   {"integration", "integration"},     {"theme", "theme"},
      {"appdaemon", "appdaemon"}, {"python_script", "python_script"}, {"template", "template"}};
  return table;
}

// Linear search, exact and case-sensitive. "Lovelace" is not found and passes through unchanged,
// as does any unknown word, which then matches no record in has_category.
std::string normalize_category(std::string_view word) {
  for (const auto& [alias, category] : hacs_category_aliases())
    if (alias == word) return std::string(category);
  return std::string(word);
}

bool name_order_is_less(const Json& a, const Json& b) {
  // std::string compares char by char as unsigned bytes (char_traits<char>::lt), prefixes first.
  return util::to_lower(util::text_member(a, "name")) < util::to_lower(util::text_member(b, "name"));
}

Json search_repositories(const Json& repositories, const params::HacsSearchParams& p) {
  const Json& list = util::as_list(repositories);
  const std::optional<std::string> category = p.category ? std::optional(normalize_category(*p.category)) : std::nullopt;
  // The query is lower-cased before it is trimmed, and a query of only white space counts as
  // blank. A blank query lists every filtered repository in name order, without scores.
  const std::string query(vexa::text::trim_white_space(util::to_lower(p.query)));
  const bool blank = query.empty();

  // The kept repositories by position, with their score, or their lower-cased name for the name
  // order; result items are built for the page alone.
  struct Kept {
    // Position in the list, so the page reads the original record rather than a copy.
    std::size_t index;
    std::uint64_t score;
    // Filled only for a blank query, where it is the sort key; it stays empty when a score is
    // used.
    std::string name;
  };
  std::vector<Kept> kept;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& record = list[i];
    if (category && !has_category(record, *category)) continue;
    if (p.installed_only && !is_true(record, "installed")) continue;
    // With a blank query every filtered repository is kept; with a query, only those scoring above
    // 0.
    if (blank) {
      kept.push_back({i, 0, util::to_lower(util::text_member(record, "name"))});
    } else if (const std::uint64_t score = score_of(record, author_names(record), query); score > 0) {
      kept.push_back({i, score, {}});
    }
  }
  // Stable sorting keeps HACS's list order among equal names, and below among equal scores, so the
  // same list gives the same pages on each call.
  if (blank) {
    // name_order_is_less, with each name lower-cased once.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.name < b.name; });
  } else {
    // Highest score first.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.score > b.score; });
  }

  const std::uint64_t total = kept.size();
  // max_results is clamped to 1..100: 0 becomes 1 and 500 becomes 100.
  const std::uint64_t limit = std::clamp<std::uint64_t>(p.max_results, 1, 100);
  const std::uint64_t offset = p.offset;
  Json results = Json::array();
  // An offset at or past total gives an empty page, not an error.
  if (offset < total) {
    // total - offset is positive here, so end cannot pass total. For example, total 7, offset 5
    // and limit 10 give end 7 and two items.
    const std::uint64_t end = offset + std::min(limit, total - offset);
    for (std::uint64_t k = offset; k < end; ++k) {
      const Json& record = list[kept[k].index];
      // Author names are computed again only for the items on the page.
      results.push_back(result_item(record, author_names(record), blank ? std::nullopt : std::optional(kept[k].score)));
    }
  }
  const std::uint64_t count = results.size();
  // For example, with total 7 and limit 5: offset 0 gives count 5, has_more true and next_offset
  // 5; offset 5 then gives count 2 and has_more false. When has_more is true the page is full, so
  // offset + limit equals offset + count.
  const bool has_more = saturating_add(offset, count) < total;

  Json out = Json::object();
  // The caller's query is echoed as given, untrimmed and in its own letter case.
  out["query"] = blank ? Json(nullptr) : Json(p.query);
  // The category is echoed as the caller wrote it, not in its normalized form.
  out["category_filter"] = p.category ? Json(*p.category) : Json(nullptr);
  out["installed_only"] = p.installed_only;
  out["total_matches"] = total;
  out["offset"] = offset;
  out["limit"] = limit;
  out["count"] = count;
  out["has_more"] = has_more;
  out["next_offset"] = has_more ? Json(saturating_add(offset, limit)) : Json(nullptr);
  out["results"] = std::move(results);
  return success_response(std::move(out));
}

vexa::Result<Json> hacs_search(WsPool& ws, const params::HacsSearchParams& p) {
  // The probe runs first, so a missing HACS yields the COMPONENT_NOT_INSTALLED object instead of
  // the list command's own failure.
  if (auto probe = check_hacs(ws); !probe) return vexa::fail(probe.error());
  auto list = repository_list(ws);
  if (!list) return vexa::fail(list.error());
  return search_repositories(*list, p);
}

vexa::Result<ResolvedRepository> find_hacs_repository(WsPool& ws, std::string_view reference) {
  // Without '/', no list is fetched and the reference is used as both id and display name,
  // unchecked.
  if (reference.find('/') == std::string_view::npos) return ResolvedRepository{std::string(reference), std::string(reference)};
  auto list = repository_list(ws);
  if (!list) return vexa::fail(list.error());
  // Comparison is between lower-cased texts, so "Owner/Repo" and "owner/repo" both match; the
  // first matching record in the list wins.
  const std::string wanted = util::to_lower(reference);
  for (const auto& record : util::as_list(*list)) {
    if (util::to_lower(util::text_member(record, "full_name")) != wanted) continue;
    // The display name falls back to the caller's reference when the record has no name text.
    return ResolvedRepository{id_text(record), util::text_member_or(record, "name", reference)};
  }
  // Reached only for a reference containing '/' that matches no record's full_name.
  return vexa::fail(object_error(error_response(
      ToolErrorCode::RESOURCE_NOT_FOUND, "Repository '" + std::string(reference) + "' not found in HACS",
      {"Use ha_hacs_search() to find the repository", "Check the repository name is correct (case-insensitive)",
       "The repository may need to be added to HACS first"})));
}

vexa::Result<Json> repository_info(WsPool& ws, const params::HacsInfoParams& p) {
  if (auto probe = check_hacs(ws); !probe) return vexa::fail(probe.error());
  auto resolved = find_hacs_repository(ws, p.repository_id);
  if (!resolved) return vexa::fail(resolved.error());
  // The resolved id is sent to HACS, while the output echoes p.repository_id exactly as the caller
  // gave it.
  auto reply = ws.command(ha::commands::hacs_repository_info(resolved->id));
  if (!reply) return vexa::fail(reply.error());
  const Json& r = *reply;
  // Copies a top-level member of the reply, or the fallback (null by default) when it is absent.
  // Unlike count_of and is_true, it keeps the value as HACS sent it, whatever its type.
  auto copied = [&](std::string_view name, Json fallback = nullptr) {
    const Json* v = util::member(r, name);
    return v ? *v : fallback;
  };
  Json out = Json::object();
  out["repository_id"] = p.repository_id;
  for (const char* name : {"name", "full_name", "description", "category"}) out[name] = copied(name);
  out["authors"] = copied("authors", Json::array());
  out["domain"] = copied("domain");
  out["installed"] = is_true(r, "installed");
  out["installed_version"] = copied("installed_version");
  out["available_version"] = copied("available_version");
  out["pending_update"] = is_true(r, "pending_upgrade");
  out["stars"] = count_of(r, "stars");
  out["downloads"] = count_of(r, "downloads");
  out["topics"] = copied("topics", Json::array());
  out["releases"] = copied("releases", Json::array());
  out["default_branch"] = copied("default_branch");
  out["readme"] = copied("readme");
  // The whole reply is also placed under data, so members not picked out above still reach the
  // caller.
  out["data"] = r;
  return success_response(std::move(out));
}

vexa::Result<Json> add_repository(WsPool& ws, const params::HacsAddParams& p) {
  if (auto probe = check_hacs(ws); !probe) return vexa::fail(probe.error());
  // Only the presence of '/' is checked. This validation failure is returned as a value carrying
  // an error object, not through vexa::fail.
  if (p.repository.find('/') == std::string::npos) {
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, "Invalid repository format. Must be 'owner/repo'",
                          {"Use format: 'owner/repo' (e.g., 'hacs/integration')", "Check the repository exists on GitHub"});
  }
  // HACS receives the normalized category ("lovelace" becomes "plugin"), while the output echoes
  // the caller's own word.
  auto reply = ws.command(ha::commands::hacs_repositories_add(p.repository, normalize_category(p.category)));
  if (!reply) return vexa::fail(reply.error());
  Json out = Json::object();
  out["added"] = true;
  out["repository"] = p.repository;
  out["category"] = p.category;
  out["repository_id"] = util::copy_member(*reply, "id");
  out["message"] = "Successfully added " + p.repository + " to HACS";
  out["data"] = std::move(*reply);
  return success_response(std::move(out));
}

vexa::Result<Json> download(WsPool& ws, const params::HacsDownloadParams& p) {
  if (auto probe = check_hacs(ws); !probe) return vexa::fail(probe.error());
  auto resolved = find_hacs_repository(ws, p.repository_id);
  if (!resolved) return vexa::fail(resolved.error());
  // Without a version, none is passed to the command, and the output reports "latest".
  auto reply = ws.command(ha::commands::hacs_repository_download(resolved->id, p.version));
  if (!reply) return vexa::fail(reply.error());
  // The message uses the resolved name, which for a reference without '/' is the id itself.
  std::string message = "Successfully installed " + resolved->name;
  if (p.version) message += " version " + *p.version;
  Json out = Json::object();
  out["downloaded"] = true;
  out["repository_id"] = resolved->id;
  out["repository"] = resolved->name;
  out["version"] = p.version ? *p.version : std::string("latest");
  out["message"] = std::move(message);
  out["note"] = "For integrations, restart Home Assistant to activate. For Lovelace cards, clear browser cache.";
  out["data"] = std::move(*reply);
  return success_response(std::move(out));
}

}  // namespace domobridge::tools::hacs

namespace domobridge::tools {

// Each body passes on only the WebSocket pool from the handles; the params are taken by rvalue and
// read through const references.
BodyResult run_ha_hacs_search(const ToolHandles& h, params::HacsSearchParams&& p) { return hacs::hacs_search(h.ws, p); }

BodyResult run_ha_hacs_repository_info(const ToolHandles& h, params::HacsInfoParams&& p) {
  return hacs::repository_info(h.ws, p);
}

BodyResult run_ha_hacs_add_repository(const ToolHandles& h, params::HacsAddParams&& p) {
  return hacs::add_repository(h.ws, p);
}

BodyResult run_ha_hacs_download(const ToolHandles& h, params::HacsDownloadParams&& p) { return hacs::download(h.ws, p); }

}  // namespace domobridge::tools
