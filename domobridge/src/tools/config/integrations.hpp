#pragma once
// Home Assistant's config entries, the installed instances of integrations: listing and searching
// them as compact summaries with paging and a count per state, reading one with the schema of its
// options form, enabling, disabling and deleting one.
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge::tools::integrations {

using Json = nlohmann::ordered_json;

// The lowest partial_ratio at which a fuzzy query keeps an entry.
inline constexpr std::uint32_t kFuzzyMatchScore = 70;

// True only when the member is the boolean true.
bool flag_or_false(const Json& object, std::string_view name);

// The summary of one config entry; `options` only when `with_options`.
Json entry_summary(const Json& entry, bool with_options);

// The summaries whose lower-cased domain or title contains the lower-cased query (score 100), and
// without exact matching also those whose partial_ratio against either reaches kFuzzyMatchScore;
// best score first, equal scores in list order.
std::vector<Json> filter_config_entries(std::vector<Json> summaries, std::string_view query, bool exact_match);

vexa::Result<Json> get_integration(const ToolHandles& h, const params::GetIntegrationParams& p);

}  // namespace domobridge::tools::integrations
