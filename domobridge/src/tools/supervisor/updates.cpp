// ha_get_updates: the listing of pending updates, and one update entity with its release notes.
#include "tools/supervisor/updates.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "client/commands/supervisor.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "config.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/concurrency.hpp"
#include "util/fuzzy_search.hpp"
#include "util/json_members.hpp"
#include "vexa/json_text.hpp"
#include "vexa/log.hpp"
#include "vexa/utf8.hpp"

namespace domobridge::tools::updates {

namespace {

// The key order of "categories" in the listing; groups with no member are left out.
constexpr std::array<std::string_view, 7> kGroupOrder = {"core", "os", "supervisor", "addons", "hacs", "devices", "other"};
// Any of these words in the lower-cased entity id or title puts an update in "devices", but only
// when no earlier rule of classify_update matched.
constexpr std::array<std::string_view, 6> kDeviceWords = {"esphome", "zwave", "zigbee", "zha", "matter", "firmware"};
// Tried in this order at the tag's raw root when the release API gives no body; notes_from_github
// appends a fifth name, docs/releases/<tag>.md.
constexpr std::array<std::string_view, 4> kChangelogFiles = {"CHANGELOG.md", "RELEASES.md", "RELEASE_NOTES.md",
                                                             "docs/CHANGELOG.md"};

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// The entity's attributes, or null when it has no attribute object.
const Json* attributes_of(const Json& entity) {
  // A non-object attributes member counts as none, so every reader below treats it like a missing
  // one.
  const Json* attributes = util::member(entity, "attributes");
  return attributes && attributes->is_object() ? attributes : nullptr;
}

// Null when there are no attributes; otherwise whatever copy_member gives for the name.
Json attribute(const Json* attributes, std::string_view name) {
  return attributes ? util::copy_member(*attributes, name) : Json(nullptr);
}

// Only the prefix of entity_id is checked, so the state plays no part here.
bool is_update_entity(const Json& entity) {
  return util::text_member(entity, "entity_id").starts_with("update.");
}

// True when the supported_features bitmask has its bit of value 16 set, or when release_url is
// present and not null. A negative, fractional or non-numeric value counts as 0. For example, 17
// gives true, while 15 gives true only with a release_url.
bool supports_release_notes(const Json* attributes) {
  if (!attributes) return false;
  const Json* features = util::member(*attributes, "supported_features");
  std::uint64_t bits = 0;
  if (features && features->is_number_unsigned()) bits = features->get<std::uint64_t>();
  if (features && features->is_number_integer() && !features->is_number_unsigned() && features->get<std::int64_t>() >= 0)
    bits = static_cast<std::uint64_t>(features->get<std::int64_t>());
  const Json* url = util::member(*attributes, "release_url");
  return (bits & 16u) != 0 || (url && !url->is_null());
}

// Only a JSON boolean true counts, as in auto_update below.
bool in_progress(const Json* attributes) {
  const Json* v = attributes ? util::member(*attributes, "in_progress") : nullptr;
  return v && v->is_boolean() && v->get<bool>();
}

bool auto_update(const Json* attributes) {
  const Json* v = attributes ? util::member(*attributes, "auto_update") : nullptr;
  return v && v->is_boolean() && v->get<bool>();
}

// Falls back to the entity id when there are no attributes or no title text.
std::string title_of(const Json* attributes, std::string_view entity_id) {
  return attributes ? util::text_member_or(*attributes, "title", entity_id) : std::string(entity_id);
}

// The summary of the listing, or, with `detail`, the update object of the one-entity mode.
Json update_object(const Json& entity, std::string_view entity_id, bool detail) {
  const Json* attributes = attributes_of(entity);
  const std::string state(util::text_member(entity, "state"));
  const bool running = in_progress(attributes);
  Json out = Json::object();
  out["entity_id"] = entity_id;
  out["title"] = title_of(attributes, entity_id);
  out["state"] = state;
  // update_available and the "unknown" latest_version exist only in detail mode. That mode always
  // makes latest_version a string, which get_updates relies on when it reads it.
  if (detail) out["update_available"] = state == "on";
  out["installed_version"] = attribute(attributes, "installed_version");
  if (detail) {
    const Json latest = attribute(attributes, "latest_version");
    out["latest_version"] = latest.is_string() ? latest : Json("unknown");
  } else {
    out["latest_version"] = attribute(attributes, "latest_version");
  }
  out["release_summary"] = attribute(attributes, "release_summary");
  out["release_url"] = attribute(attributes, "release_url");
  // can_install is just the negation of in_progress; no other condition is taken into account.
  out["can_install"] = !running;
  out["in_progress"] = running;
  out["skipped_version"] = attribute(attributes, "skipped_version");
  out["auto_update"] = auto_update(attributes);
  // Without attributes, classify_update gets null, so the entity id alone decides the category.
  out["category"] = classify_update(entity_id, attributes ? *attributes : Json(nullptr));
  out["supports_release_notes"] = supports_release_notes(attributes);
  return out;
}

// Any non-null skipped_version marks the entity as skipped, whatever its state.
bool is_skipped(const Json& entity) {
  const Json* attributes = attributes_of(entity);
  const Json* skipped = attributes ? util::member(*attributes, "skipped_version") : nullptr;
  return skipped && !skipped->is_null();
}

// ---- release notes of one entity ----

struct Notes {
  // The websocket reply exactly as received, or a string from GitHub.
  Json text;
  // One of "websocket", "github_api" or "github_raw".
  std::string source;
  std::string cut_from;  // the address of notes cut at the body limit; empty when they are whole
};

struct GithubRelease {
  std::string owner;  // each already encoded as one path segment
  std::string repo;
  std::string tag;
};

// owner, repository and tag of a release page "<github web>/<owner>/<repo>/releases/[tag/]<tag>".
std::optional<GithubRelease> github_release(std::string_view url, const OutsideServices& outside) {
  // The prefix includes the slash, so the web root followed directly by other characters does not
  // match.
  const std::string prefix = outside.github_web + "/";
  if (!url.starts_with(prefix)) return std::nullopt;
  std::string_view rest = url.substr(prefix.size());
  std::array<std::string_view, 4> pieces;
  // Three slash-ended pieces are cut off: owner, repository and a word that must be "releases";
  // the rest is the tag part. For example, "a/b/releases/tag/v1.2?x" gives a, b, releases and
  // "tag/v1.2?x", and then the tag "v1.2".
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    pieces[k] = rest.substr(0, slash);
    rest.remove_prefix(slash + 1);
  }
  pieces[3] = rest;
  if (pieces[2] != "releases") return std::nullopt;
  std::string_view tag = pieces[3];
  // Both "releases/tag/v1" and "releases/v1" give the tag "v1"; any query or fragment is cut off.
  if (tag.starts_with("tag/")) tag.remove_prefix(4);
  tag = tag.substr(0, tag.find_first_of("?#"));
  // A URL ending at "releases/" or "releases/tag/" has no tag and gives nothing.
  if (tag.empty()) return std::nullopt;
  // Each piece is one segment of the addresses built from it: a "/", ".." or "?" cannot reach
  // another path of GitHub.
  auto owner = vexa::http::encode_path_segment(pieces[0]);
  auto repo = vexa::http::encode_path_segment(pieces[1]);
  auto tag_segment = vexa::http::encode_path_segment(tag);
  // Any piece that cannot be encoded rejects the whole URL.
  if (!owner || !repo || !tag_segment) return std::nullopt;
  return GithubRelease{*owner, *repo, *tag_segment};
}

// The non-empty "body" of a GitHub release answer.
std::optional<std::string> release_body(const vexa::Result<vexa::http::Response>& response) {
  // A failed request, a status other than 200, or a body cut at the limit all give nothing, since
  // a cut body would not be whole JSON.
  if (!response || response->status != 200 || response->body_cut) return std::nullopt;
  auto parsed = vexa::json::parse_ordered(response->body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json* body = util::member(*parsed, "body");
  // An empty body string counts as no notes, so the caller moves on to its next source.
  if (!body || !body->is_string() || body->get_ref<const std::string&>().empty()) return std::nullopt;
  return body->get<std::string>();
}

std::optional<Notes> notes_from_github(const ToolHandles& h, const vexa::http::Client& client, const GithubRelease& r) {
  const OutsideServices& outside = h.config.outside;
  const std::size_t limit = outside.release_notes_body_limit;
  const std::string release =
      outside.github_api + "/repos/" + r.owner + "/" + r.repo + "/releases/tags/" + r.tag;
  // The tagged release is asked for first; notes from it are whole, so cut_from stays empty.
  if (auto body = release_body(get_outside(client, release, true, limit, h.cancelled)))
    return Notes{std::move(*body), "github_api", {}};

  const std::string raw = outside.github_raw + "/" + r.owner + "/" + r.repo + "/" + r.tag + "/";
  std::vector<std::string> files(kChangelogFiles.begin(), kChangelogFiles.end());
  // The tag is already path-encoded, so this file name is built from its encoded form.
  files.push_back("docs/releases/" + r.tag + ".md");
  for (const std::string& file : files) {
    auto text = get_outside(client, raw + file, false, limit, h.cancelled);
    // A file must answer 200 and be longer than kMaxShortChangelog bytes; otherwise the next name
    // is tried. A cut body is still used, with its address kept in cut_from, and bytes that are
    // not valid UTF-8 are replaced by utf8_lossy.
    if (text && text->status == 200 && text->body.size() > kMaxShortChangelog)
      return Notes{vexa::utf8_lossy(text->body), "github_raw", text->body_cut ? raw + file : std::string()};
  }
  return std::nullopt;
}

std::optional<Notes> notes_of_core(const ToolHandles& h, const std::string& latest_version) {
  const OutsideServices& outside = h.config.outside;
  // The version becomes one path segment; a version that cannot be encoded gives no notes, and no
  // request is made.
  auto segment = vexa::http::encode_path_segment(latest_version);
  if (!segment) return std::nullopt;
  vexa::http::ClientOptions options;
  options.default_timeout = outside.github_request_limit;
  // A client is built on each call, with the GitHub request limit as its default timeout.
  const vexa::http::Client client(options);
  auto response = get_outside(client, outside.github_api + "/repos/home-assistant/core/releases/tags/" + *segment,
                              true, outside.release_notes_body_limit, h.cancelled);
  if (auto body = release_body(response)) return Notes{std::move(*body), "github_api", {}};
  // A 403 is logged as rate limiting only when X-RateLimit-Remaining is "0", missing, or holds
  // characters outside tab and printable ASCII. The header value itself is never logged, and
  // either way no notes are returned.
  if (response && response->status == 403) {
    const std::string* remaining = response->header("X-RateLimit-Remaining");
    const bool readable = remaining && std::all_of(remaining->begin(), remaining->end(), [](char c) {
                            return c == '\t' || (c >= 0x20 && c <= 0x7E);
                          });
    if (!readable || *remaining == "0")
      VLOG_WARN(kLogTarget, "GitHub API rate limit exceeded for Core release {}", latest_version);
  }
  return std::nullopt;
}

std::optional<Notes> find_release_notes(const ToolHandles& h, std::string_view entity_id, const Json* attributes,
                                        const std::string& latest_version) {
  // Sources are tried in order: Home Assistant's release-notes command, then a GitHub release page
  // named by release_url, then the Core release. A failed command or a null reply falls through to
  // the next source.
  if (auto notes = h.ws.command(ha::commands::update_release_notes(entity_id)); notes && !notes->is_null())
    return Notes{std::move(*notes), "websocket", {}};

  const Json url = attribute(attributes, "release_url");
  if (url.is_string()) {
    if (auto release = github_release(url.get_ref<const std::string&>(), h.config.outside)) {
      vexa::http::ClientOptions options;
      options.default_timeout = h.config.outside.github_request_limit;
      const vexa::http::Client client(options);
      if (auto notes = notes_from_github(h, client, *release)) return notes;
    }
  }
  // The test is on the lower-cased entity id, not on the category. latest_version may be the
  // string "unknown" that update_object puts in.
  if (contains(util::to_lower(entity_id), "core")) return notes_of_core(h, latest_version);
  return std::nullopt;
}

// The domains of the installed integrations, once each, in byte order.
Json installed_integrations(const RestClient& rest) {
  std::set<std::string> domains;
  // A failed or non-array reply gives an empty list, not an error; entries without a domain text
  // are skipped.
  if (auto entries = rest.get_config_entries(); entries && entries->is_array()) {
    for (const auto& entry : *entries) {
      const std::string_view domain = util::text_member(entry, "domain");
      if (!domain.empty()) domains.emplace(domain);
    }
  }
  return Json(std::vector<std::string>(domains.begin(), domains.end()));
}

void add_core_history(const ToolHandles& h, Json& update, const std::string& installed, const std::string& latest) {
  // The integrations and the release history at once.
  auto parts = util::run_concurrently(2, 2, [&](std::size_t i) {
    // Index 0 builds the integrations list and index 1 the release history, and parts keeps them
    // in that order.
    return i == 0 ? installed_integrations(h.rest)
                  : collect_core_release_notes(h.config.outside, installed, latest, h.cancelled);
  });
  const Json& history = parts[1];
  // Members missing from the history get fallbacks: empty arrays, and 0 for the count.
  auto copied = [&](const char* name, Json fallback) {
    return history.contains(name) ? history[name] : std::move(fallback);
  };
  update["installed_integrations"] = std::move(parts[0]);
  update["multi_version_release_notes"] = copied("release_notes", Json::array());
  update["breaking_changes"] = Json{{"entries", copied("entries", Json::array())},
                                    {"count", copied("count", 0)},
                                    {"versions_checked", copied("versions_checked", Json::array())}};
}

// Every entity error carries the entity id as extra data, together with the same hint toward the
// listing mode.
Json entity_error(ToolErrorCode code, std::string message, std::string_view entity_id) {
  return error_response(code, message, {"Use ha_get_updates() without entity_id to see all available updates"},
                        Json{{"entity_id", entity_id}});
}

}  // namespace

std::string classify_update(std::string_view entity_id, const Json& attributes) {
  // Rules are tried in order and the first match wins, all on lower-cased text. For example,
  // "update.hacs_firmware" is "hacs", not "devices", because the hacs rule comes first. A missing
  // or non-string title counts as empty.
  const std::string id = util::to_lower(entity_id);
  const Json* title_member = util::member(attributes, "title");
  const std::string title =
      title_member && title_member->is_string() ? util::to_lower(title_member->get_ref<const std::string&>()) : "";
  if (contains(id, "home_assistant_core")) return "core";
  // An id containing only "core" is core only when the title also contains "home_assistant", with
  // the underscore.
  if (contains(id, "core") && contains(title, "home_assistant")) return "core";
  if (contains(id, "operating_system") || contains(id, "haos")) return "os";
  if (contains(id, "supervisor")) return "supervisor";
  if (contains(id, "hacs")) return "hacs";
  if (contains(title, "add-on") || contains(title, "addon")) return "addons";
  for (std::string_view word : kDeviceWords)
    if (contains(id, word) || contains(title, word)) return "devices";
  return "other";
}

Json list_updates(const Json& states, bool include_skipped) {
  Json available = Json::array();
  Json skipped = Json::array();
  for (const auto& entity : util::as_list(states)) {
    if (!is_update_entity(entity)) continue;
    Json summary = update_object(entity, util::text_member(entity, "entity_id"), false);
    // Skipped entities go to skipped whatever their state; the others are kept only when their
    // state is "on".
    if (is_skipped(entity)) {
      skipped.push_back(std::move(summary));
    } else if (util::text_member(entity, "state") == "on") {
      available.push_back(std::move(summary));
    }
  }
  // Counts are taken before merging, so updates_available leaves out skipped entities even when
  // include_skipped adds them to updates.
  const std::uint64_t available_count = available.size();
  const std::uint64_t skipped_count = skipped.size();
  Json updates = std::move(available);
  if (include_skipped)
    for (auto& summary : skipped) updates.push_back(std::move(summary));

  Json categories = Json::object();
  for (std::string_view group : kGroupOrder) {
    Json members = Json::array();
    // classify_update only returns names from kGroupOrder, so each summary is copied into exactly
    // one group, as well as staying in updates.
    for (const auto& summary : updates)
      if (summary["category"] == std::string(group)) members.push_back(summary);
    if (!members.empty()) categories[std::string(group)] = std::move(members);
  }

  Json out = Json::object();
  out["updates_available"] = available_count;
  out["skipped_count"] = skipped_count;
  out["updates"] = std::move(updates);
  out["categories"] = std::move(categories);
  out["include_skipped"] = include_skipped;
  return success_response(std::move(out));
}

Json get_updates(const ToolHandles& h, const Json& states, std::string_view entity_id, bool include_release_notes) {
  // The prefix is checked before the lookup, so an id without "update." is a validation error
  // rather than ENTITY_NOT_FOUND.
  if (!entity_id.starts_with("update.")) {
    return entity_error(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                        "Invalid entity_id format. Must start with 'update.'", entity_id);
  }
  const auto& list = util::as_list(states);
  // Exact, case-sensitive match on entity_id; the first matching state is used.
  const auto entity = std::find_if(list.begin(), list.end(), [&](const Json& s) {
    const Json* id = util::member(s, "entity_id");
    return id && id->is_string() && id->get_ref<const std::string&>() == entity_id;
  });
  if (entity == list.end()) {
    return entity_error(ToolErrorCode::ENTITY_NOT_FOUND, "Update entity not found: " + std::string(entity_id),
                        entity_id);
  }

  const Json* attributes = attributes_of(*entity);
  Json update = update_object(*entity, entity_id, true);
  // Detail mode makes latest_version a string, "unknown" when it is absent, so it always reads as
  // one here.
  const std::string latest = update["latest_version"].get<std::string>();
  if (auto notes = find_release_notes(h, entity_id, attributes, latest)) {
    update["release_notes"] = std::move(notes->text);
    update["release_notes_source"] = notes->source;
    // Only notes cut at the body limit carry an address; the note names the limit in bytes and
    // where to read the notes in full.
    if (!notes->cut_from.empty()) {
      const std::string limit = std::to_string(h.config.outside.release_notes_body_limit);
      update["release_notes_truncated"] = true;
      update["release_notes_note"] = "The release notes are longer than " + limit + " bytes: only their first " +
                                     limit + " bytes are shown. Read them whole at: " + notes->cut_from;
    }
  } else if (const Json url = attribute(attributes, "release_url"); url.is_string()) {
    update["release_notes_hint"] =
        "Release notes could not be fetched automatically. View them at: " + url.get<std::string>();
  }

  const Json installed_version = attribute(attributes, "installed_version");
  const Json latest_version = attribute(attributes, "latest_version");
  // The history is added only on request, only for the core category, and only when both raw
  // attributes are strings; the "unknown" substitute does not count.
  if (include_release_notes && update["category"] == "core" && installed_version.is_string() &&
      latest_version.is_string()) {
    add_core_history(h, update, installed_version.get<std::string>(), latest_version.get<std::string>());
  }
  return success_response(std::move(update));
}

}  // namespace domobridge::tools::updates

namespace domobridge::tools {

BodyResult run_ha_get_updates(const ToolHandles& h, params::GetUpdatesParams&& p) {
  // States are fetched over REST in both modes. An entity_id selects the one-entity mode, where
  // include_skipped plays no part; without one, include_release_notes plays no part.
  auto states = h.rest.get_states();
  if (!states) return vexa::fail(states.error());
  if (p.entity_id) return updates::get_updates(h, *states, *p.entity_id, p.include_release_notes);
  return updates::list_updates(*states, p.include_skipped);
}

}  // namespace domobridge::tools
