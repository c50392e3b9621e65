#pragma once
// Cell formats: colour texts turned into the colour objects of the Sheets API, and the field mask that
// names what a format sets.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace suitebridge::sheets {

// "#RRGGBB" (the "#" optional, Unicode white space around it ignored, hex digits in either case) as
// {"blue", "green", "red"}, each component's byte divided by 255.0; nothing for any other text.
[[nodiscard]] std::optional<nlohmann::json> hex_to_color(std::string_view text);

// `format` with the colour texts of its five colour members ("backgroundColor", "foregroundColor" and
// "color", and "foregroundColor" and "color" of its "textFormat") replaced by colour objects where
// `hex_to_color` reads them; every other member, and a text it cannot read, stays as it is.
[[nodiscard]] nlohmann::json with_color_objects(nlohmann::json format);

// The field mask of a format object with members: its top-level names in sorted order, each after
// "userEnteredFormat.", joined by ",". Nothing for an empty object or a value that is no object, whose
// mask would be all of "userEnteredFormat" and so would clear every format the format does not set.
[[nodiscard]] std::optional<std::string> format_field_mask(const nlohmann::json& format);

}  // namespace suitebridge::sheets
