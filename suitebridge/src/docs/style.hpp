#pragma once
// Colours, style objects with their field masks, and paragraph styles as the Docs API writes them,
// shared by the paragraph style tool and the batch translator. All of it is pure: it reads no document
// and sends nothing.
//
//   docs::parse_hex_color("#FF8000")     // {"blue":0.0,"green":0.5019607843137255,"red":1.0}
//   auto built = docs::paragraph_style({{"alignment", "center"}, {"space_above", 6}});
//   // built->first {"alignment":"CENTER","spaceAbove":{"magnitude":6.0,"unit":"PT"}},
//   // built->second alignment, spaceAbove
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "google/words.hpp"
#include "vexa/error.hpp"

namespace suitebridge::docs {

// The RGB colour object {"red", "green", "blue"} (each 0.0 to 1.0) of a colour written as six
// hexadecimal digits, "#" in front optional. Each pair is read as an unsigned base-16 number, which may
// also be written "+" and one digit ("+F" is 15). Fails with "Color must be a 6-digit hex string like
// '#RRGGBB'" for another length (in bytes), else with "Invalid red component" (green, blue) for the
// first pair that is not a number.
[[nodiscard]] vexa::Result<nlohmann::json> parse_hex_color(std::string_view text);

// {"color": {"rgbColor": RGB colour object}}: the Docs API's optional colour of a text, or nothing when
// the text is not a colour (the parse error is dropped: the caller leaves its style member out).
[[nodiscard]] std::optional<nlohmann::json> colour_value(std::string_view text);

// A style object and its field mask (the Docs names of the members set, each once, in the order first
// set), built row by row.
struct Style {
  nlohmann::json object = nlohmann::json::object();
  std::vector<std::string> fields;

  void set(const std::string& member, nlohmann::json value);
  void add_field(const std::string& name);
  [[nodiscard]] bool empty() const { return fields.empty(); }
  [[nodiscard]] std::string mask() const;
};

// Sets `member` of the style to the Docs value that the word argument `argument` of `arguments` names
// (docs/words.hpp); an argument that is absent or not a text sets nothing. A word Docs does not take
// fails with the refusal of google::accepted_word.
[[nodiscard]] vexa::Result<void> set_word(Style& style, const nlohmann::json& arguments, const char* argument,
                                          const google::WordField& field, const char* member);

// A `paragraphStyle` object built from snake_case style arguments (named_style_type, heading_level,
// alignment, line_spacing, indent_first_line, indent_start, indent_end, space_above, space_below,
// direction, keep_lines_together, keep_with_next, page_break_before, avoid_widow_and_orphan,
// spacing_mode, shading_color), and the Docs field names it sets, in that order. Other members are
// ignored; arguments of another JSON type and unreadable shading colours are skipped; a value that is
// not an object gives an empty object and no field. The words of named_style_type, alignment,
// direction and spacing_mode are read as docs/words.hpp says: a word Docs does not take fails the
// whole style ("alignment \"lefty\" is not accepted: use START, CENTER, END or JUSTIFIED (or left, ...)").
[[nodiscard]] vexa::Result<std::pair<nlohmann::json, std::vector<std::string>>> paragraph_style(
    const nlohmann::json& arguments);

// The field names joined with "," (the `fields` mask of a Docs update request).
[[nodiscard]] std::string field_mask(const std::vector<std::string>& fields);

}  // namespace suitebridge::docs
