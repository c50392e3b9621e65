// Colours, paragraph styles, and the tool docs_update_paragraph_style.
#include "docs/style.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "docs/common.hpp"
#include "docs/editing.hpp"
#include "docs/tools.hpp"
#include "docs/words.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;

// The value 0 to 15 of one hexadecimal digit in either case, or nothing for any other byte.
std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Two bytes as an unsigned base-16 number: two digits, or "+" and one digit.
std::optional<int> hex_pair(std::string_view pair) {
  // Reads pair[0] and pair[1] without a size check, so the caller must pass at least two bytes;
  // parse_hex_color always passes exactly two.
  if (pair[0] == '+') return hex_digit(pair[1]);
  const auto high = hex_digit(pair[0]);
  const auto low = hex_digit(pair[1]);
  if (!high || !low) return std::nullopt;
  // For example, "8F" gives 8 * 16 + 15 = 143.
  return *high * 16 + *low;
}

// "HEADING_1" to "HEADING_6" (levels above 6 give 6), "NORMAL_TEXT" for 0; nothing for a negative
// level, which names no style.
std::optional<std::string> heading_style(std::int64_t level) {
  // For example, level 0 gives NORMAL_TEXT, 3 gives HEADING_3 and 9 gives HEADING_6.
  if (level < 0) return std::nullopt;
  if (level == 0) return std::string("NORMAL_TEXT");
  return fmt::format("HEADING_{}", std::min<std::int64_t>(level, 6));
}

}  // namespace

vexa::Result<json> parse_hex_color(std::string_view text) {
  // Only one leading "#" is removed before the length check.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return vexa::fail("Color must be a 6-digit hex string like '#RRGGBB'");
  constexpr const char* kNames[] = {"red", "green", "blue"};
  json colour = json::object();
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = hex_pair(text.substr(2 * i, 2));
    if (!value) return vexa::fail(fmt::format("Invalid {} component", kNames[i]));
    // Each component is scaled into 0.0 to 1.0: "FF" gives 1.0, "80" gives 128 / 255 ≈ 0.502, and
    // "00" gives 0.0.
    colour[kNames[i]] = *value / 255.0;
  }
  return colour;
}

// Any parse failure, a wrong length included, becomes an absent value.
std::optional<json> colour_value(std::string_view text) {
  auto rgb = parse_hex_color(text);
  if (!rgb) return std::nullopt;
  json value = json::object();
  value["color"]["rgbColor"] = std::move(*rgb);
  return value;
}

// Setting a member again replaces its value but keeps its place in the mask where it was first
// set.
void Style::set(const std::string& member, json value) {
  object[member] = std::move(value);
  add_field(member);
}

void Style::add_field(const std::string& name) {
  if (std::find(fields.begin(), fields.end(), name) == fields.end()) fields.push_back(name);
}

std::string Style::mask() const { return field_mask(fields); }

vexa::Result<void> set_word(Style& style, const json& arguments, const char* argument, const google::WordField& field,
                            const char* member) {
  auto given = text_member(arguments, argument);
  // An absent or non-text argument leaves the style unchanged and counts as success.
  if (!given) return {};
  auto value = google::accepted_word(field, *given);
  if (!value) return vexa::fail(value.error());
  style.set(member, std::move(*value));
  return {};
}

vexa::Result<std::pair<json, std::vector<std::string>>> paragraph_style(const json& arguments) {
  Style style;
  // A non-object gives an empty object and an empty field list, not a failure.
  if (!arguments.is_object()) return std::pair{style.object, style.fields};
  // A word argument sets its member to the Docs value it names; a word Docs does not take fails.
  if (text_member(arguments, "named_style_type")) {
    if (auto done = set_word(style, arguments, "named_style_type", words::kNamedStyleType, "namedStyleType"); !done) {
      return vexa::fail(done.error());
    }
  } else if (auto level = integer_member(arguments, "heading_level")) {
    // A negative level sets nothing and raises no error.
    if (auto named_level = heading_style(*level)) style.set("namedStyleType", *named_level);
  }
  if (auto done = set_word(style, arguments, "alignment", words::kAlignment, "alignment"); !done) {
    return vexa::fail(done.error());
  }
  // The spacing is scaled by 100, so 1.5 becomes 150.
  if (auto spacing = number_member(arguments, "line_spacing")) style.set("lineSpacing", *spacing * 100.0);
  const std::pair<const char*, const char*> dimensions[] = {{"indent_first_line", "indentFirstLine"},
                                                            {"indent_start", "indentStart"},
                                                            {"indent_end", "indentEnd"},
                                                            {"space_above", "spaceAbove"},
                                                            {"space_below", "spaceBelow"}};
  // The fields enter the mask in the order these blocks run: named style, alignment, spacing, the
  // five dimensions, direction, the four flags, spacing mode, shading.
  for (const auto& [argument, member] : dimensions) {
    if (auto size = number_member(arguments, argument)) style.set(member, dimension(*size));
  }
  if (auto done = set_word(style, arguments, "direction", words::kDirection, "direction"); !done) {
    return vexa::fail(done.error());
  }
  const std::pair<const char*, const char*> flags[] = {{"keep_lines_together", "keepLinesTogether"},
                                                       {"keep_with_next", "keepWithNext"},
                                                       {"page_break_before", "pageBreakBefore"},
                                                       {"avoid_widow_and_orphan", "avoidWidowAndOrphan"}};
  for (const auto& [argument, member] : flags) {
    if (auto flag = flag_member(arguments, argument)) style.set(member, *flag);
  }
  if (auto done = set_word(style, arguments, "spacing_mode", words::kSpacingMode, "spacingMode"); !done) {
    return vexa::fail(done.error());
  }
  if (auto shading = text_member(arguments, "shading_color")) {
    // An unreadable shading colour is dropped without error, unlike a refused word, which fails.
    if (auto colour = colour_value(*shading)) style.set("shading", json{{"backgroundColor", std::move(*colour)}});
  }
  return std::pair{std::move(style.object), std::move(style.fields)};
}

// For example, {"alignment", "spaceAbove"} gives "alignment,spaceAbove", and an empty list gives
// an empty string.
std::string field_mask(const std::vector<std::string>& fields) { return fmt::format("{}", fmt::join(fields, ",")); }

vexa::Result<json> run_docs_update_paragraph_style(const GoogleClient& client, tools::UpdateParagraphStyleParams&& p) {
  // The id is checked before the style is built, so a bad id fails even when the style arguments
  // are empty or invalid.
  if (auto id = check_document_id(client, p.document_id); !id) return vexa::fail(id.error());
  auto built = paragraph_style(p.style);
  if (!built) return vexa::fail(built.error());
  auto& [style, fields] = *built;
  // Nothing is sent when no field was set.
  if (fields.empty()) return json{{"message", "No paragraph style fields provided to update"}};

  json range = json::object();
  range["startIndex"] = p.start_index;
  range["endIndex"] = p.end_index;
  json update = json::object();
  update["range"] = std::move(range);
  update["paragraphStyle"] = std::move(style);
  // The mask names exactly the members that were set, so no other paragraph property is named in
  // the update.
  update["fields"] = field_mask(fields);
  auto reply = batch_update(client, p.document_id, json::array({json{{"updateParagraphStyle", std::move(update)}}}));
  if (!reply) return vexa::fail(reply.error().context("Failed to update paragraph style"));

  auto link = web_link(client, p.document_id);
  if (!link) return vexa::fail(link.error());
  json result = json::object();
  result["document_id"] = p.document_id;
  result["link"] = *link;
  result["message"] = fmt::format("Updated paragraph style ({}) for range {}-{} in document {}",
                                  fmt::join(fields, ", "), p.start_index, p.end_index, p.document_id);
  result["range"] = json{{"start_index", p.start_index}, {"end_index", p.end_index}};
  result["style_fields"] = fields;
  return result;
}

}  // namespace suitebridge::docs
