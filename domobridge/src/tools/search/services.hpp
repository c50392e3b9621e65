#pragma once
// ha_list_services: Home Assistant's services, filtered by domain or text, one page at a time, with
// short type texts for each input field.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
}

namespace domobridge::tools::services {

// Fetches GET /api/services and answers the success object; fails only when the request fails.
vexa::Result<nlohmann::ordered_json> list_services(const RestClient& rest, const params::ListServicesParams& params);

// The answer's data (before `success` is put in front) from Home Assistant's service listing.
nlohmann::ordered_json list_services_data(const nlohmann::ordered_json& listing,
                                          const params::ListServicesParams& params);

// "Turn On" for turn_on: words split at '_' and blanks, first character of each upper-cased.
std::string service_display_name(std::string_view service);

// The short type text of a field's selector: "number (0-255)", "select (a, b)", "entity (light)", ...
std::string field_type_summary(const nlohmann::ordered_json* selector);

}  // namespace domobridge::tools::services
