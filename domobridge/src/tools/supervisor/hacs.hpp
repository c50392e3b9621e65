#pragma once
// HACS, the community store: the probe every HACS tool runs first, the category words, the search
// over HACS's repository list, and resolving a repository named by id or by "owner/repo".
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class WsPool;
}

namespace domobridge::tools::hacs {

using Json = nlohmann::ordered_json;

// Where HACS is installed from; only named in advice, never fetched.
inline constexpr std::string_view kHacsWebsite = "https://hacs.xyz";

// Succeeds when HACS answers "hacs/info". Fails with an error whose whole text is a compact
// COMPONENT_NOT_INSTALLED error object: "HACS is not installed." when Home Assistant does not know
// the command (its code `unknown_command`), else "HACS is installed but not responding: ...".
vexa::Result<void> check_hacs(WsPool& ws);

// The caller's category words and the categories HACS uses for them ("lovelace" -> "plugin").
const std::vector<std::pair<std::string_view, std::string_view>>& hacs_category_aliases();

// The category HACS uses for the caller's word: looked up exactly; a word not in the table as it is.
std::string normalize_category(std::string_view word);

// Whether result item `a` sorts before `b` by their lower-cased names, byte by byte.
bool name_order_is_less(const Json& a, const Json& b);

// The search over HACS's repository list (the reply of "hacs/repositories/list"): filter, score,
// order and page; the success object of ha_hacs_search.
Json search_repositories(const Json& repositories, const params::HacsSearchParams& p);

// ha_hacs_search: the probe, the list, then search_repositories.
vexa::Result<Json> hacs_search(WsPool& ws, const params::HacsSearchParams& p);

struct ResolvedRepository {
  std::string id;    // HACS's identifier, as its commands take it
  std::string name;  // for messages
};

// A reference without "/" is taken as HACS's id as it is; "owner/repo" is looked up in HACS's list
// ignoring letter case. Fails with the list's error, or with a compact RESOURCE_NOT_FOUND object.
vexa::Result<ResolvedRepository> find_hacs_repository(WsPool& ws, std::string_view reference);

vexa::Result<Json> repository_info(WsPool& ws, const params::HacsInfoParams& p);
vexa::Result<Json> add_repository(WsPool& ws, const params::HacsAddParams& p);
vexa::Result<Json> download(WsPool& ws, const params::HacsDownloadParams& p);

}  // namespace domobridge::tools::hacs
