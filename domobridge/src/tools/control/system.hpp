#pragma once
// Tools that look at or act on Home Assistant as a whole: system health with its optional repairs,
// Zigbee and Z-Wave sections; the configuration check; a confirmed restart; reloading parts of the
// configuration.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
class WsPool;
}  // namespace domobridge

namespace domobridge::tools::system {

using Json = nlohmann::ordered_json;

// How many devices or nodes the health sections list.
inline constexpr std::size_t kZhaSummaryLimit = 50;
inline constexpr std::size_t kZhaFullLimit = 25;
inline constexpr std::size_t kZwaveNodeLimit = 50;

// The body of ha_get_system_health: never fails; a failing source is recorded in the answer.
Json get_system_health(WsPool& ws, const RestClient& rest, const std::optional<std::string>& include);

vexa::Result<Json> check_config(const RestClient& rest);
vexa::Result<Json> restart(const RestClient& rest, bool confirm);
vexa::Result<Json> reload_core(const RestClient& rest, std::string_view component);

}  // namespace domobridge::tools::system
