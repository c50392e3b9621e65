/*
 * Checks rules that Google's method descriptions state for a body that already fits its schema.
 * stated_rules picks one rule function by the exact method id, and methods with no entry get no
 * checks. Each rule reads members through member(), so JSON and proto names both work and a null
 * member counts as absent. Each problem becomes a Violation with a snake_case field path and
 * Google's wording. The Calendar, free/busy and task rules stop at their first problem; the Docs
 * rule reports each offending request.
 */
#include "contract_rules.hpp"

#include <string>
#include <string_view>

namespace vexa::fake::google_contract {

namespace {

// A member by its JSON name or its proto name.
const json* member(const json& object, std::string_view camel) {
  // A non-object (a list, a string) has no members, so callers can chain lookups without checking
  // types first.
  if (!object.is_object()) return nullptr;
  // The JSON name is tried first, then the proto name; {"text_style": null} still yields null, as
  // if the member were not sent.
  if (auto it = object.find(std::string(camel)); it != object.end() && !it->is_null()) return &*it;
  if (auto it = object.find(snake_case(camel)); it != object.end() && !it->is_null()) return &*it;
  return nullptr;
}

// Tells whether a comma-separated mask names the member outright. Each entry is trimmed of spaces
// and compared whole, so "columnProperties, width" and "*" match "columnProperties", but
// "columnProperties.width" does not.
bool mask_names(const json* mask, std::string_view camel) {
  if (mask == nullptr || !mask->is_string()) return false;
  std::string_view text = mask->get_ref<const std::string&>();
  const std::string snake = snake_case(camel);
  while (!text.empty()) {
    const auto comma = text.find(',');
    std::string_view name = text.substr(0, comma);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name == "*" || name == camel || name == snake) return true;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return false;
}

void docs_batch_update_rules(const json& body, std::vector<Violation>& out) {
  const json* requests = member(body, "requests");
  if (requests == nullptr || !requests->is_array()) return;
  for (std::size_t i = 0; i < requests->size(); ++i) {
    const json& request = (*requests)[i];
    // The index goes into both the field path and the message, as Google writes it
    // ("requests[2]").
    const std::string at = "requests[" + std::to_string(i) + "]";
    if (const json* update = member(request, "updateTextStyle")) {
      const json* style = member(*update, "textStyle");
      const json* weighted = style ? member(*style, "weightedFontFamily") : nullptr;
      const json* family = weighted ? member(*weighted, "fontFamily") : nullptr;
      // The rule only applies once weightedFontFamily is sent; then a missing, non-string or empty
      // fontFamily is refused.
      if (weighted != nullptr && (family == nullptr || !family->is_string() || family->get<std::string>().empty())) {
        out.push_back({at + ".update_text_style.text_style.weighted_font_family",
                       "Invalid " + at + ".updateTextStyle: weighted_font_family#font_family must be set with a "
                       "non-empty value when weighted_font_family is set."});
      }
    }
    if (const json* update = member(request, "updateSectionStyle")) {
      const json* style = member(*update, "sectionStyle");
      const json* columns = style ? member(*style, "columnProperties") : nullptr;
      // Unsetting happens only when the update's `fields` mask names columnProperties (or "*");
      // only then is an absent, non-list or empty list refused.
      if (mask_names(member(*update, "fields"), "columnProperties") &&
          (columns == nullptr || !columns->is_array() || columns->empty())) {
        out.push_back({at + ".update_section_style.section_style.column_properties",
                       "Invalid " + at + ".updateSectionStyle: column_properties cannot be unset; setting a "
                       "concrete value is required."});
      }
    }
  }
}

// The offset search starts at the T, so the dashes of the date part are not mistaken for a
// negative offset: "YYYY-MM-DDThh:mm:ss" has none, while "...ss-05:00" and "...ssZ" have one. Text
// with no T at all has no offset.
bool has_offset(std::string_view date_time) {
  const auto t = date_time.find_first_of("Tt");
  if (t == std::string_view::npos) return false;
  return date_time.find_first_of("Zz+-", t) != std::string_view::npos;
}

void calendar_event_rules(const json& body, std::vector<Violation>& out) {
  const json* type = member(body, "eventType");
  // A missing or non-string eventType reads as empty, which matches neither special type.
  const std::string event_type = type != nullptr && type->is_string() ? type->get<std::string>() : "";
  for (const char* side : {"start", "end"}) {
    const json* when = member(body, side);
    if (when == nullptr) continue;
    // A `date` on start or end makes an all-day event, which these two event types refuse; other
    // types may have one.
    if (member(*when, "date") != nullptr && (event_type == "outOfOffice" || event_type == "focusTime")) {
      out.push_back({side, event_type == "outOfOffice" ? "An out of office event cannot be an all-day event."
                                                       : "A focus time event cannot be an all-day event."});
      return;
    }
    const json* date_time = member(*when, "dateTime");
    const json* zone = member(*when, "timeZone");
    const bool zoned = zone != nullptr && zone->is_string() && !zone->get<std::string>().empty();
    // A dateTime with its own offset needs no timeZone. One without an offset needs a non-empty
    // timeZone string beside it.
    if (date_time != nullptr && date_time->is_string() && !has_offset(date_time->get<std::string>()) && !zoned) {
      out.push_back({side, std::string("Missing time zone definition for ") + side + " time."});
      return;
    }
  }
}

// The interval of a free/busy query, like the bounds of an events listing: RFC 3339 timestamps with
// their offset from UTC, which Calendar's older front end refuses plainly otherwise.
void freebusy_rules(const json& body, std::vector<Violation>& out) {
  // timeMin is checked before timeMax. A missing bound passes, but a non-string or a timestamp
  // without an offset gets the older front end's plain "Bad Request".
  for (const char* bound : {"timeMin", "timeMax"}) {
    const json* time = member(body, bound);
    if (time != nullptr && (!time->is_string() || !is_rfc3339_timestamp(time->get<std::string>()))) {
      out.push_back({bound, "Bad Request"});
      return;
    }
  }
}

void task_rules(const json& body, std::vector<Violation>& out) {
  const json* due = member(body, "due");
  if (due == nullptr) return;
  // A non-string due (a number, an object) is quoted in the message as its JSON text.
  const std::string text = due->is_string() ? due->get<std::string>() : shown(*due);
  if (due->is_string() && is_rfc3339_timestamp(text)) return;
  // A date alone (or a cut time) is the start of a timestamp: too short; anything else is malformed.
  const bool short_date = due->is_string() && text.size() < 20 && text.size() >= 10 && digits(text, 0, 4) &&
                          text[4] == '-' && digits(text, 5, 2) && text[7] == '-' && digits(text, 8, 2);
  // A string of 10 to 19 characters that starts with a full YYYY-MM-DD is "too short", e.g.
  // "YYYY-MM-DD" alone (10) or with a time lacking seconds. Anything else, including every
  // non-string, is "malformed".
  out.push_back({"due", "Invalid value for: Invalid format: \"" + text + "\"" +
                            (short_date ? " is too short" : " is malformed")});
}

}  // namespace

// The match is on the exact method id, so each rule set applies only to the methods listed with
// it.
void stated_rules(const Method& method, const json& body, std::vector<Violation>& out) {
  if (method.id == "docs.documents.batchUpdate") {
    docs_batch_update_rules(body, out);
  } else if (method.id == "calendar.events.insert" || method.id == "calendar.events.update" ||
             method.id == "calendar.events.patch" || method.id == "calendar.events.import") {
    calendar_event_rules(body, out);
  } else if (method.id == "calendar.freebusy.query") {
    freebusy_rules(body, out);
  } else if (method.id == "tasks.tasks.insert" || method.id == "tasks.tasks.update" ||
             method.id == "tasks.tasks.patch") {
    task_rules(body, out);
  }
}

}  // namespace vexa::fake::google_contract
