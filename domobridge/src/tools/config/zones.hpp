#pragma once
// Home Assistant's zones kept in storage: read, create or update with checked coordinates, delete.
// A zone is named by its storage id or by its entity id ("zone.office") in every tool. Zones outside
// storage (the home zone, zones from YAML) are read from their state and refused as locked when
// changed or removed (tools/config/zone_entities.hpp).
#include <optional>

#include <nlohmann/json.hpp>

namespace domobridge::tools::zones {

// The radius a new zone gets when the call gives none, in metres.
inline constexpr double kDefaultRadius = 100.0;

// Nothing when the given values are valid (|latitude| <= 90, |longitude| <= 180, radius > 0), else
// the invalid-parameter error object of the first bad one, its value in plain decimal.
std::optional<nlohmann::ordered_json> validate_zone_coordinates(std::optional<double> latitude,
                                                                std::optional<double> longitude,
                                                                std::optional<double> radius);

}  // namespace domobridge::tools::zones
