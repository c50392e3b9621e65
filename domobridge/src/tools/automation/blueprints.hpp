#pragma once
// Blueprint tools: ha_get_blueprint lists the blueprints of a domain or shows one of them;
// ha_import_blueprint fetches a blueprint from a URL and saves it in Home Assistant.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class WsPool;
}

namespace domobridge::tools::blueprints {

using Json = nlohmann::ordered_json;

// How many paths a not-found answer lists.
inline constexpr std::size_t kAvailableListed = 10;

// The name shown for a blueprint entry: its own text `name`, else the last segment of its path; a
// final ".yaml" is dropped (".yml" is kept).
std::string blueprint_name(std::string_view path, const Json& entry);

// The bodies of the two tools. Only a failed listing ends get_blueprint with an error; every failure
// of import_blueprint is an error object.
vexa::Result<Json> get_blueprint(WsPool& ws, const params::GetBlueprintParams& p);
Json import_blueprint(WsPool& ws, const params::ImportBlueprintParams& p);

}  // namespace domobridge::tools::blueprints
