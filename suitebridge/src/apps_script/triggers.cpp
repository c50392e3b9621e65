// Apps Script source that makes a function run on a trigger: an installable trigger's setup function
// (time schedules, spreadsheet changes, form submissions, calendar updates) or a simple trigger
// (onOpen, onEdit), each wrapped in instructions. Nothing is sent anywhere.
//
// The code runs with the user's authority, so nothing a caller gives reaches it unchecked: the
// function name must be a JavaScript identifier that is no reserved word, the weekday one of the seven,
// the numbers ones that Apps Script takes, and the calendar id is written as a string literal.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include "apps_script/tools.hpp"
#include "google/reply.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::apps_script {

namespace {

using nlohmann::json;

// Words that cannot name a function in the scripts' JavaScript (strict mode included).
constexpr std::array<std::string_view, 46> kReservedWords = {
    "await",     "break",   "case",       "catch",   "class",     "const",    "continue",  "debugger",
    "default",   "delete",  "do",         "else",    "enum",      "export",   "extends",   "false",
    "finally",   "for",     "function",   "if",      "implements", "import",  "in",        "instanceof",
    "interface", "let",     "new",        "null",    "package",   "private",  "protected", "public",
    "return",    "static",  "super",      "switch",  "this",      "throw",    "true",      "try",
    "typeof",    "var",     "void",       "while",   "with",      "yield"};

// Upper-case names that the given day is matched against after upper-casing; only these seven can
// reach the generated ScriptApp.WeekDay.{day}.
constexpr std::array<std::string_view, 7> kWeekDays = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY",
                                                       "FRIDAY", "SATURDAY", "SUNDAY"};
// The intervals that ClockTriggerBuilder.everyMinutes accepts.
constexpr std::array<std::uint64_t, 5> kMinuteIntervals = {1, 5, 10, 15, 30};
// The intervals that ClockTriggerBuilder.everyHours accepts.
constexpr std::array<std::uint64_t, 6> kHourIntervals = {1, 2, 4, 6, 8, 12};

// Alphabetic, or a number of the decimal digit, letter number or other number category. Other
// numbers include superscripts, which is why is_name_character also asks for ID_Continue.
bool is_alphanumeric(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Letters and digits that may stand in a JavaScript identifier ("²" is numeric but may not).
bool is_name_character(char32_t c) {
  // Only "_" is taken outright; every other character must be both alphanumeric and ID_Continue,
  // so "$", spaces and hyphens are refused.
  return c == U'_' || (is_alphanumeric(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE));
}

// The checks run in a fixed order: every character first, then a leading digit, then a leading
// character that may only continue an identifier, then reserved words. Each failure names the rule
// it broke.
vexa::Result<void> check_function_name(const std::string& name) {
  const std::u32string chars = vexa::text::decode_utf8(name);
  // An empty name fails here too, with the same message as a name holding "-" or " ".
  if (chars.empty() || !std::all_of(chars.begin(), chars.end(), is_name_character)) {
    return vexa::fail(fmt::format(
        "Invalid function name '{}'. Must contain only alphanumeric characters and underscores.", name));
  }
  const auto first = static_cast<UChar32>(chars.front());
  // Asked apart from ID_Start only to give its own message: "1run" passes the character check and
  // stops here.
  if (u_charType(first) == U_DECIMAL_DIGIT_NUMBER) {
    return vexa::fail(fmt::format("Function name '{}' cannot start with a digit.", name));
  }
  // Catches characters that are ID_Continue but not ID_Start, such as a combining vowel sign at
  // the front.
  if (first != U'_' && !u_hasBinaryProperty(first, UCHAR_ID_START)) {
    return vexa::fail(fmt::format("Invalid function name '{}'. Must start with a letter or an underscore.", name));
  }
  // The comparison is exact on the raw name, so "Class" is accepted while "class" fails.
  if (std::find(kReservedWords.begin(), kReservedWords.end(), name) != kReservedWords.end()) {
    return vexa::fail(fmt::format("Invalid function name '{}'. It is a reserved word of JavaScript.", name));
  }
  return {};
}

// `text` as the inside of a single-quoted JavaScript string literal: backslash, quote, control
// characters and the two line terminators that JavaScript takes inside strings are escaped, so the
// text can never end the literal. Ordinary calendar ids come out unchanged.
std::string js_string_text(std::string_view text) {
  std::string out;
  // The callback gets each decoded character and its byte range in `text`, so unescaped characters
  // can be copied as their original bytes.
  vexa::for_each_utf8_char(text, [&](const vexa::Utf8Char& c, std::size_t begin, std::size_t end) {
    switch (c.value) {
      case U'\\': out += "\\\\"; return;
      // For example "it's" comes out as "it\'s".
      case U'\'': out += "\\'"; return;
      case U'\n': out += "\\n"; return;
      case U'\r': out += "\\r"; return;
      case U'\t': out += "\\t"; return;
      case U'\u2028': out += "\\u2028"; return;
      case U'\u2029': out += "\\u2029"; return;
      default: break;
    }
    // Remaining C0 controls and DEL become two-digit hex escapes, so a NUL byte is written as
    // \x00.
    if (c.value < 0x20 || c.value == 0x7f) {
      out += fmt::format("\\x{:02X}", static_cast<unsigned>(c.value));
    } else {
      // Copies the character's own bytes, so multi-byte characters such as "é" keep their UTF-8
      // form.
      out.append(text.substr(begin, end - begin));
    }
  });
  return out;
}

// The members of `config` that the trigger types read; absent or mistyped members count as absent.
class Config {
 public:
  // Holds a pointer into the caller's optional, which must outlive this object; a config that is
  // absent or not an object (an array, a number) makes every member absent.
  explicit Config(const std::optional<json>& config)
      : object_(config && config->is_object() ? &*config : nullptr) {}

  // Absent when there is no object or the member is not a text, following google::text_member.
  [[nodiscard]] std::optional<std::string> text(std::string_view name) const {
    return object_ != nullptr ? google::text_member(*object_, name) : std::nullopt;
  }
  // A JSON integer that is not negative; 2.5, 5.0, 5e0 and -1 count as absent.
  [[nodiscard]] std::optional<std::uint64_t> whole(std::string_view name) const {
    // A member that exists but has the wrong type reads as absent, so the caller's default
    // applies.
    const json* value = object_ != nullptr ? google::member(*object_, name) : nullptr;
    if (value == nullptr) return std::nullopt;
    // Non-negative integers parsed from JSON text are stored as unsigned, so this branch takes
    // most inputs.
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    // Covers integers held as signed; floats such as 5.0 are neither kind and fall through to
    // absent.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
    return std::nullopt;
  }

 private:
  // Null when the config is absent or not an object; checked before every read.
  const json* object_;
};

// An installable trigger's setup function, by the parts that differ between kinds.
struct Installable {
  // Joined directly to the function name: "createTimeTrigger_" and "sync" give
  // createTimeTrigger_sync.
  std::string_view setup;     // the setup function's prefix
  // Empty for the time and calendar kinds; a comment line for the spreadsheet-change and form
  // kinds, whose setup uses the active sheet or form.
  std::string_view binding;   // a line on where the script must live, or nothing
  // Written after "runs " in the generated comment line.
  std::string when;           // "runs ..." in the comment
  // Each becomes its own line, prefixed with ".", between newTrigger and create.
  std::vector<std::string> builders;
  // Follows "Trigger created: {name} " inside the single-quoted Logger.log literal.
  std::string logged;         // the log line's tail
};

// A simple trigger function.
struct Simple {
  // Follows "runs automatically when" in the generated comment.
  std::string_view occasion;
  // The name Apps Script calls on its own: onOpen or onEdit here.
  std::string_view handler;
};

// Newlines go only between lines, with none at the end; an empty list gives an empty text.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// The generated setup first deletes every project trigger whose handler is this function, so
// running it again replaces the trigger instead of adding one. The name is written raw, both bare
// and in quotes, which relies on check_function_name having refused anything but identifier
// characters. For "sync" with every 5 minutes this yields createTimeTrigger_sync with
// .timeBased(), .everyMinutes(5), .create().
std::string installable_code(const std::string& name, const Installable& kind) {
  std::vector<std::string> lines = {"// Run this function ONCE to install the trigger"};
  // Only the spreadsheet-change and form kinds have a binding line.
  if (!kind.binding.empty()) lines.emplace_back(kind.binding);
  lines.insert(lines.end(), {fmt::format("function {}{}() {{", kind.setup, name),
                             "  // Delete existing triggers for this function first",
                             "  const triggers = ScriptApp.getProjectTriggers();",
                             "  triggers.forEach(trigger => {",
                             fmt::format("    if (trigger.getHandlerFunction() === '{}') {{", name),
                             "      ScriptApp.deleteTrigger(trigger);",
                             "    }",
                             "  });",
                             "",
                             "  // Create new trigger - runs " + kind.when,
                             fmt::format("  ScriptApp.newTrigger('{}')", name)});
  for (const std::string& builder : kind.builders) lines.push_back("    ." + builder);
  // Closes the builder chain, then logs, for example, 'Trigger created: sync will run every 5
  // minutes'.
  lines.insert(lines.end(), {"    .create();", "", fmt::format("  Logger.log('Trigger created: {} {}');", name, kind.logged), "}"});
  return join_lines(lines);
}

// The handler receives the event `e` but calls the function with no arguments; for onEdit and
// "sync" the body is onEdit(e) { sync(); }.
std::string simple_code(const std::string& name, const Simple& kind) {
  return join_lines({fmt::format("// Simple trigger - runs automatically when {}", kind.occasion),
                     fmt::format("function {}(e) {{", kind.handler), fmt::format("  {}();", name), "}"});
}

// Fixed instructions with 50-character rules around the code; nothing here depends on the trigger
// kind.
std::string installable_wrapper(const std::string& code) {
  return join_lines({"INSTALLABLE TRIGGER", std::string(50, '='), "",
                     "1. Add this code to your script using script_update_content",
                     "2. Run the setup function ONCE (manually in Apps Script editor or via script_run_function)",
                     "3. The trigger will then run automatically on schedule", "",
                     "To check installed triggers: Apps Script editor > Triggers (clock icon)", "", "CODE TO ADD:",
                     std::string(50, '-'), "", code, "",
                     "// SIMPLE TRIGGERS run automatically but have limited permissions.",
                     "// INSTALLABLE TRIGGERS require running createTrigger_xxx() once but have full permissions."});
}

// Same layout as installable_wrapper, with the limits of simple triggers in place of setup steps.
std::string simple_wrapper(const std::string& code) {
  return join_lines({"SIMPLE TRIGGER", std::string(50, '='), "",
                     "Add this code to your script. Simple triggers run automatically",
                     "when the event occurs - no setup function needed.", "",
                     "Note: Simple triggers have limitations:", "- Cannot access services that require authorization",
                     "- Cannot run longer than 30 seconds", "- Cannot make external HTTP requests", "",
                     "For more capabilities, use an installable trigger instead.", "", "CODE TO ADD:",
                     std::string(50, '-'), "", code, "",
                     "// SIMPLE TRIGGERS run automatically but have limited permissions.",
                     "// INSTALLABLE TRIGGERS require running the createTrigger function once but have full permissions."});
}

// The hour of a daily or weekly trigger: atHour takes 0 to 23.
vexa::Result<std::uint64_t> trigger_hour(const Config& config) {
  // Defaults to 9 when absent or not a non-negative integer, so -3 and 7.5 give 9, while 24 fails.
  const std::uint64_t hour = config.whole("hour").value_or(9);
  if (hour > 23) return vexa::fail(fmt::format("Invalid hour {}. Valid: 0 to 23", hour));
  return hour;
}

vexa::Result<Installable> time_trigger(const Config& config) {
  // Compared exactly as written: only the trigger type is lower-cased by the caller, so "Daily" is
  // unknown here.
  const std::string interval_type = config.text("interval_type").value_or("daily");
  if (interval_type == "minutes") {
    // The default of 5 is itself in the list; an interval of 7 fails, and 2.5 counts as absent and
    // gives 5.
    const std::uint64_t interval = config.whole("interval").value_or(5);
    if (std::find(kMinuteIntervals.begin(), kMinuteIntervals.end(), interval) == kMinuteIntervals.end()) {
      return vexa::fail(fmt::format("Invalid interval {} for minutes. Valid: 1, 5, 10, 15, 30", interval));
    }
    return Installable{"createTimeTrigger_", "", fmt::format("every {} minutes", interval),
                       {"timeBased()", fmt::format("everyMinutes({})", interval)},
                       fmt::format("will run every {} minutes", interval)};
  }
  if (interval_type == "hours") {
    // Defaults to 1, the smallest interval everyHours accepts.
    const std::uint64_t interval = config.whole("interval").value_or(1);
    if (std::find(kHourIntervals.begin(), kHourIntervals.end(), interval) == kHourIntervals.end()) {
      return vexa::fail(fmt::format("Invalid interval {} for hours. Valid: 1, 2, 4, 6, 8, 12", interval));
    }
    return Installable{"createTimeTrigger_", "", fmt::format("every {} hour(s)", interval),
                       {"timeBased()", fmt::format("everyHours({})", interval)},
                       fmt::format("will run every {} hour(s)", interval)};
  }
  // A daily trigger sets the hour and repeats every single day.
  if (interval_type == "daily") {
    auto hour = trigger_hour(config);
    if (!hour) return vexa::fail(hour.error());
    return Installable{"createDailyTrigger_", "", fmt::format("daily at {}:00", *hour),
                       {"timeBased()", fmt::format("atHour({})", *hour), "everyDays(1)"},
                       fmt::format("will run daily at {}:00", *hour)};
  }
  if (interval_type == "weekly") {
    const std::string given = config.text("day").value_or("MONDAY");
    // The day is matched without regard to case ("friday" gives FRIDAY), but the error repeats the
    // text as given.
    const std::string day = vexa::text::to_upper(given);
    if (std::find(kWeekDays.begin(), kWeekDays.end(), day) == kWeekDays.end()) {
      return vexa::fail(fmt::format(
          "Unknown day '{}'. Valid: MONDAY, TUESDAY, WEDNESDAY, THURSDAY, FRIDAY, SATURDAY, SUNDAY", given));
    }
    auto hour = trigger_hour(config);
    if (!hour) return vexa::fail(hour.error());
    // The upper-cased day becomes the member name of ScriptApp.WeekDay, which kWeekDays limits to
    // the seven days.
    return Installable{"createWeeklyTrigger_", "", fmt::format("weekly on {} at {}:00", day, *hour),
                       {"timeBased()", fmt::format("onWeekDay(ScriptApp.WeekDay.{})", day), fmt::format("atHour({})", *hour)},
                       fmt::format("will run every {} at {}:00", day, *hour)};
  }
  // Also reached when interval_type is present but not a text, since that reads as absent, so only
  // a text can be unknown.
  return vexa::fail(fmt::format("Unknown time interval type '{}'. Valid: minutes, hours, daily, weekly", interval_type));
}

Installable calendar_trigger(const Config& config) {
  // Escaped once and used in two single-quoted literals, forUserCalendar and the log line; an
  // absent id gives "primary". This kind never fails.
  const std::string calendar = js_string_text(config.text("calendar_id").value_or("primary"));
  return Installable{"createCalendarTrigger_", "", "when calendar events are updated",
                     {fmt::format("forUserCalendar('{}')", calendar), "onEventUpdated()"},
                     "will run on calendar event updates for " + calendar};
}

// Shared constants, since the spreadsheet-change trigger takes nothing from the config.
const Installable kSpreadsheetChange{"createChangeTrigger_", "// This must be run from a script BOUND to a Google Sheet",
                                     "when spreadsheet changes",
                                     {"forSpreadsheet(SpreadsheetApp.getActive())", "onChange()"},
                                     "will run on spreadsheet change"};
const Installable kFormSubmit{"createFormSubmitTrigger_", "// This must be run from a script BOUND to the Google Form",
                              "when form is submitted",
                              {"forForm(FormApp.getActiveForm())", "onFormSubmit()"},
                              "will run on form submit"};

// A simple trigger calls the function from inside its handler, where the event parameter `e` is
// in scope: a function named like the handler would call itself without end, one named `e` would not
// be reached at all.
vexa::Result<std::string> simple_trigger(const std::string& name, const Simple& kind) {
  // Installable kinds need no such check, as they name their handler by a quoted string rather
  // than calling it.
  if (name == kind.handler || name == "e") {
    return vexa::fail(fmt::format(
        "Function name '{}' cannot be called from the simple trigger {}(e): give the function another name.", name,
        kind.handler));
  }
  return simple_wrapper(simple_code(name, kind));
}

// The type arrives lower-cased, but event_type is compared exactly. Each type has its own default
// event: on_edit for spreadsheets, on_open for documents, on_form_submit for forms.
vexa::Result<std::string> trigger_code(const std::string& type, const std::string& name, const Config& config) {
  if (type == "time") {
    auto kind = time_trigger(config);
    if (!kind) return vexa::fail(kind.error());
    return installable_wrapper(installable_code(name, *kind));
  }
  if (type == "spreadsheet") {
    const std::string event = config.text("event_type").value_or("on_edit");
    if (event == "on_open") return simple_trigger(name, {"the spreadsheet is opened", "onOpen"});
    if (event == "on_edit") return simple_trigger(name, {"a user edits the spreadsheet", "onEdit"});
    // Only on_change needs an installable trigger; on_open and on_edit have simple handlers.
    if (event == "on_change") return installable_wrapper(installable_code(name, kSpreadsheetChange));
    return vexa::fail(fmt::format("Unknown spreadsheet event type '{}'. Valid: on_open, on_edit, on_change", event));
  }
  if (type == "document") {
    const std::string event = config.text("event_type").value_or("on_open");
    if (event == "on_open") return simple_trigger(name, {"the document is opened", "onOpen"});
    return vexa::fail(fmt::format("Unknown document event type '{}'. Valid: on_open", event));
  }
  if (type == "form") {
    const std::string event = config.text("event_type").value_or("on_form_submit");
    if (event == "on_form_submit") return installable_wrapper(installable_code(name, kFormSubmit));
    if (event == "on_open") return simple_trigger(name, {"the form is opened", "onOpen"});
    return vexa::fail(fmt::format("Unknown form event type '{}'. Valid: on_form_submit, on_open", event));
  }
  // Calendar triggers read no event_type and cannot fail once the name has passed.
  if (type == "calendar") return installable_wrapper(installable_code(name, calendar_trigger(config)));
  return vexa::fail(fmt::format(
      "Unknown trigger type '{}'. Valid types: time, spreadsheet, document, form, calendar", type));
}

}  // namespace

vexa::Result<tools::TextAnswer> run_script_generate_trigger_code(tools::GenerateTriggerCodeParams&& p) {
  // The name is checked before the type, so a bad name is reported even when the type is unknown
  // as well.
  if (auto checked = check_function_name(p.function_name); !checked) return vexa::fail(checked.error());
  // Lower-casing lets "Time" or "CALENDAR" select a kind.
  auto code = trigger_code(vexa::text::to_lower(p.trigger_type), p.function_name, Config(p.config));
  if (!code) return vexa::fail(code.error());
  // The generated code and its instructions go back as one text item; nothing is sent to Google.
  return tools::TextAnswer{std::move(*code)};
}

}  // namespace suitebridge::apps_script

