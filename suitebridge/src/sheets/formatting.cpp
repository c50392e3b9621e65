// Formats of a range of cells, and the conditional formatting rules of a sheet.
#include "sheets/formatting.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "google/reply.hpp"
#include "sheets/common.hpp"
#include "sheets/tools.hpp"
#include "vexa/text.hpp"

namespace suitebridge::sheets {

namespace {

using nlohmann::json;

// Returned when `format_field_mask` yields nothing, that is, when the format is no object or has
// no members. The request is then never sent.
constexpr const char* kFormatRefused =
    "format must be an object with at least one format member (such as backgroundColor or textFormat): an empty "
    "or non-object format would clear every format of the range";
// Limits the spreadsheet read to each sheet's id, title and rules, so `rules_of_sheet` can find
// the sheet by id without fetching any cell data.
constexpr const char* kRulesFields = "sheets(properties(sheetId,title),conditionalFormats)";

// The members of a cell format and of its text format: Google refuses any other name.
constexpr std::string_view kCellFormatMembers[] = {
    "backgroundColor", "backgroundColorStyle", "borders",    "horizontalAlignment", "hyperlinkDisplayType",
    "numberFormat",    "padding",              "textDirection", "textFormat",       "textRotation",
    "verticalAlignment", "wrapStrategy"};
// Checked only inside an object-valued textFormat. The names overlap those of kMisplacedMembers
// because the same name is right inside textFormat and misplaced at the top.
constexpr std::string_view kTextFormatMembers[] = {"bold",   "fontFamily", "fontSize",      "foregroundColor",
                                                   "foregroundColorStyle", "italic", "link", "strikethrough",
                                                   "underline"};
// Names an assistant writes where they do not belong, and the place of the setting they mean.
constexpr std::pair<std::string_view, std::string_view> kMisplacedMembers[] = {
    {"bold", "textFormat.bold"},
    {"italic", "textFormat.italic"},
    {"underline", "textFormat.underline"},
    {"strikethrough", "textFormat.strikethrough"},
    {"fontFamily", "textFormat.fontFamily"},
    {"fontSize", "textFormat.fontSize"},
    {"link", "textFormat.link"},
    {"foregroundColor", "textFormat.foregroundColor"},
    {"foregroundColorStyle", "textFormat.foregroundColorStyle"},
    {"color", "textFormat.foregroundColor"},
    {"textFormat.color", "textFormat.foregroundColor"},
};

// Refuses a member that `object` (the format, or its textFormat at `prefix`) cannot have, naming where
// the setting belongs when it is a known one, else the members it can have.
vexa::Result<void> check_members(const json& object, std::string_view prefix, std::span<const std::string_view> members,
                                 std::string_view kind) {
  // Returns at the first unknown member in the object's iteration order, which nlohmann::json
  // sorts by key, so one call reports at most one member.
  for (const auto& [name, value] : object.items()) {
    if (std::find(members.begin(), members.end(), name) != members.end()) continue;
    // The dotted path lets the top-level "color" and textFormat's "color" match different entries.
    // For example, prefix "textFormat." and name "color" give "textFormat.color", whose place is
    // textFormat.foregroundColor.
    const std::string path = std::string(prefix) + name;
    for (const auto& [misplaced, place] : kMisplacedMembers) {
      if (misplaced == path) {
        return vexa::fail(fmt::format("format member '{}' is not part of a {}: write it as {}", path, kind, place));
      }
    }
    // A name with no known place gets the whole list of members that this kind of object can have.
    return vexa::fail(
        fmt::format("format member '{}' is not part of a {}, which has: {}", path, kind, fmt::join(members, ", ")));
  }
  return {};
}

// Google refuses a format with a member a cell format does not have; a text setting written at the top
// of the format (bold, color) would otherwise be refused by Google instead of said where it belongs.
vexa::Result<void> check_format_members(const json& format) {
  // A format that is no object passes this check; `format_field_mask` refuses it afterwards.
  if (!format.is_object()) return {};
  if (auto checked = check_members(format, "", kCellFormatMembers, "cell format"); !checked) return checked;
  const auto text_format = format.find("textFormat");
  // A textFormat that is absent or not an object is not examined further; its value is left to
  // Google.
  if (text_format == format.end() || !text_format->is_object()) return {};
  return check_members(*text_format, "textFormat.", kTextFormatMembers, "text format");
}

// Gives 0 to 15 for one ASCII hex digit in either case, and -1 for anything else, which
// `hex_to_color` takes to mean the text is not a colour.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces the text of `object[name]` by its colour object where it reads as one.
void convert_color_member(json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return;
  // Only a string member changes. A text that `hex_to_color` cannot read, such as "red", stays a
  // string.
  if (auto color = hex_to_color(it->get_ref<const std::string&>())) *it = std::move(*color);
}

// The rules of the sheet `sheet_id` in a spreadsheet answer: the conditionalFormats of the first sheet
// whose properties.sheetId is that integer, else an empty array.
json rules_of_sheet(const json& answer, std::int64_t sheet_id) {
  // A missing or ill-typed piece gives an empty array rather than a failure, so a sheet id that
  // matches no sheet lists no rules.
  const json* sheets = google::member(answer, "sheets");
  if (sheets == nullptr || !sheets->is_array()) return json::array();
  for (const json& sheet : *sheets) {
    const json* properties = google::member(sheet, "properties");
    const json* id = properties != nullptr ? google::member(*properties, "sheetId") : nullptr;
    // `as_i64` gives nothing for an id that is not an integer, so such a sheet never matches. The
    // first matching sheet wins.
    if (id != nullptr && google::as_i64(*id) == sheet_id) {
      return google::copied_member(sheet, "conditionalFormats", json::array());
    }
  }
  return json::array();
}

}  // namespace

std::optional<json> hex_to_color(std::string_view text) {
  // After trimming and dropping one optional "#", exactly six characters must remain, so "#abc"
  // and "#AABBCCDD" give nothing.
  std::string_view digits = vexa::text::trim_white_space(text);
  if (digits.starts_with('#')) digits.remove_prefix(1);
  if (digits.size() != 6) return std::nullopt;
  double components[3];
  for (int i = 0; i < 3; ++i) {
    const int high = hex_digit(digits[2 * i]);
    const int low = hex_digit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // high * 16 + low ranges from 0 to 255, so each component lies between 0.0 and 1.0. For
    // "#1A2B3C", red is 26 / 255 ≈ 0.102.
    components[i] = (high * 16 + low) / 255.0;
  }
  return json{{"red", components[0]}, {"green", components[1]}, {"blue", components[2]}};
}

json with_color_objects(json format) {
  // A non-object is returned untouched, so the mask step can refuse it.
  if (!format.is_object()) return format;
  for (const char* name : {"backgroundColor", "foregroundColor", "color"}) convert_color_member(format, name);
  if (auto text_format = format.find("textFormat"); text_format != format.end() && text_format->is_object()) {
    for (const char* name : {"foregroundColor", "color"}) convert_color_member(*text_format, name);
  }
  return format;
}

std::optional<std::string> format_field_mask(const json& format) {
  // For {"textFormat": {...}, "backgroundColor": ...} this gives
  // "userEnteredFormat.backgroundColor,userEnteredFormat.textFormat". Only top-level names go into
  // the mask.
  if (!format.is_object() || format.empty()) return std::nullopt;
  std::string mask;
  for (const auto& [name, value] : format.items()) {
    // Puts a comma only between names, never before the first.
    if (!mask.empty()) mask += ',';
    mask += "userEnteredFormat." + name;
  }
  return mask;
}

vexa::Result<json> run_sheets_format_range(const GoogleClient& client, tools::FormatSheetRangeParams&& p) {
  // The member check comes first, so a misplaced setting such as a top-level "bold" is refused,
  // with its right place named, before any conversion or request.
  if (auto checked = check_format_members(p.format); !checked) return vexa::fail(checked.error());
  // Conversion changes only values, never names, so the mask built next is the same either way.
  json format = with_color_objects(std::move(p.format));
  auto mask = format_field_mask(format);
  if (!mask) return vexa::fail(kFormatRefused);

  // The five indices go out exactly as the caller gave them, with no check of order or range.
  json range;
  range["sheetId"] = p.sheet_id;
  range["startRowIndex"] = p.start_row;
  range["endRowIndex"] = p.end_row;
  range["startColumnIndex"] = p.start_col;
  range["endColumnIndex"] = p.end_col;
  json repeat;
  // repeatCell applies this one userEnteredFormat to every cell of the range, touching only the
  // fields the mask names.
  repeat["cell"]["userEnteredFormat"] = std::move(format);
  repeat["fields"] = std::move(*mask);
  repeat["range"] = std::move(range);
  auto reply = client.post(batch_update_url(client, p.spreadsheet_id), one_request(json{{"repeatCell", repeat}}));
  if (!reply) return vexa::fail(reply.error());

  json result;
  result["replies"] = replies_of(*reply);
  result["spreadsheetId"] = p.spreadsheet_id;
  // Built from the parameters, not from the answer. For example, sheet 0, rows 0 to 2 and columns
  // 1 to 3 give "sheetId=0, rows 0:2, cols 1:3".
  result["updatedRange"] = "sheetId=" + std::to_string(p.sheet_id) + ", rows " + std::to_string(p.start_row) + ":" +
                           std::to_string(p.end_row) + ", cols " + std::to_string(p.start_col) + ":" +
                           std::to_string(p.end_col);
  return result;
}

vexa::Result<json> run_sheets_conditional_formatting(const GoogleClient& client,
                                                     tools::ConditionalFormattingParams&& p) {
  // The lowercased action is what the error messages and the result show.
  const std::string action = vexa::text::to_lower(p.action);
  json request;
  if (action == "add") {
    if (!p.rule) return vexa::fail("rule is required for add action");
    // Add sends the rule as given and an index only when one is supplied.
    request["addConditionalFormatRule"]["rule"] = *p.rule;
    if (p.rule_index) request["addConditionalFormatRule"]["index"] = *p.rule_index;
  } else if (action == "update") {
    if (!p.rule) return vexa::fail("rule is required for update action");
    if (!p.rule_index) return vexa::fail("rule_index is required for update action");
    request["updateConditionalFormatRule"] = {{"index", *p.rule_index}, {"rule", *p.rule}, {"sheetId", p.sheet_id}};
  } else if (action == "delete") {
    if (!p.rule_index) return vexa::fail("rule_index is required for delete action");
    request["deleteConditionalFormatRule"] = {{"index", *p.rule_index}, {"sheetId", p.sheet_id}};
  } else if (action == "list") {
    // List is the only action that reads rather than writes, and it returns here, before the batch
    // update below.
    auto answer = client.get_with_params(spreadsheet_url(client, p.spreadsheet_id), {{"fields", kRulesFields}});
    if (!answer) return vexa::fail(answer.error());
    json result;
    result["rules"] = rules_of_sheet(*answer, p.sheet_id);
    result["sheetId"] = p.sheet_id;
    result["spreadsheetId"] = p.spreadsheet_id;
    return result;
  } else {
    return vexa::fail("Invalid conditional formatting action '" + action +
                      "'. Must be one of: add, update, delete, list");
  }

  // Add, update and delete share this one batch update, holding the single request built above.
  auto reply = client.post(batch_update_url(client, p.spreadsheet_id), one_request(std::move(request)));
  if (!reply) return vexa::fail(reply.error());
  json result;
  result["action"] = action;
  result["replies"] = replies_of(*reply);
  result["spreadsheetId"] = p.spreadsheet_id;
  // Update and delete have already failed if rule_index was missing, so the dereference holds for
  // them. Add leaves ruleIndex out because its index is optional.
  if (action != "add") result["ruleIndex"] = *p.rule_index;
  return result;
}

}  // namespace suitebridge::sheets
