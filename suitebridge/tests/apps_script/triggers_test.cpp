// script_generate_trigger_code: the generated texts compared whole, the refusals, and what no caller
// value can do to the code (add statements, name a function that cannot be called, schedule what
// Apps Script refuses).
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"

namespace suitebridge::apps_script {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;

// Fixed text that comes before the code in every installable-trigger answer; installable() puts it
// and kInstallableTail around the code.
constexpr const char* kInstallableHead = R"(INSTALLABLE TRIGGER
==================================================

1. Add this code to your script using script_update_content
2. Run the setup function ONCE (manually in Apps Script editor or via script_run_function)
3. The trigger will then run automatically on schedule

To check installed triggers: Apps Script editor > Triggers (clock icon)

CODE TO ADD:
--------------------------------------------------

)";
// The two tails differ only in their last line: this one names createTrigger_xxx(), while
// kSimpleTail says "the createTrigger function".
constexpr const char* kInstallableTail = R"(

// SIMPLE TRIGGERS run automatically but have limited permissions.
// INSTALLABLE TRIGGERS require running createTrigger_xxx() once but have full permissions.)";

// Fixed text that comes before the handler in every simple-trigger answer, used by simple().
constexpr const char* kSimpleHead = R"(SIMPLE TRIGGER
==================================================

Add this code to your script. Simple triggers run automatically
when the event occurs - no setup function needed.

Note: Simple triggers have limitations:
- Cannot access services that require authorization
- Cannot run longer than 30 seconds
- Cannot make external HTTP requests

For more capabilities, use an installable trigger instead.

CODE TO ADD:
--------------------------------------------------

)";
constexpr const char* kSimpleTail = R"(

// SIMPLE TRIGGERS run automatically but have limited permissions.
// INSTALLABLE TRIGGERS require running the createTrigger function once but have full permissions.)";

// The setup function of an installable trigger, from its varying parts.
std::string setup_code(const std::string& binding, const std::string& setup, const std::string& when,
                       const std::string& builders, const std::string& logged) {
  // Rebuilds the expected setup function from its varying parts. binding is empty or a comment
  // line ending in a newline, setup is a name prefix, when follows "runs ", builders are chained
  // lines each ending in a newline, and logged follows "sync " in the log call. The handler name
  // is fixed as sync, so every case using this must pass function_name "sync". For example, setup
  // "createDailyTrigger_" gives "function createDailyTrigger_sync() {".
  return "// Run this function ONCE to install the trigger\n" + binding + "function " + setup + "sync() {\n" +
         R"(  // Delete existing triggers for this function first
  const triggers = ScriptApp.getProjectTriggers();
  triggers.forEach(trigger => {
    if (trigger.getHandlerFunction() === 'sync') {
      ScriptApp.deleteTrigger(trigger);
    }
  });

  // Create new trigger - runs )" +
         when + "\n  ScriptApp.newTrigger('sync')\n" + builders + "    .create();\n\n  Logger.log('Trigger created: sync " +
         logged + "');\n}";
}

// The whole expected answer for installable code; simple() below does the same with the simple
// head and tail.
std::string installable(const std::string& code) { return kInstallableHead + code + kInstallableTail; }
std::string simple(const std::string& code) { return kSimpleHead + code + kSimpleTail; }

std::string simple_code(const std::string& occasion, const std::string& handler) {
  // The expected simple handler: a function named after the event, such as onEdit, that takes e
  // and calls sync(). occasion completes the phrase "runs automatically when".
  return "// Simple trigger - runs automatically when " + occasion + "\nfunction " + handler + "(e) {\n  sync();\n}";
}

// The generated text, or the error message.
std::string generated(GoogleFixture& f, const json& arguments) {
  // Success and failure fold into one string, so a single EXPECT_EQ can check either outcome.
  auto answer = f.call("script_generate_trigger_code", arguments);
  // A refusal reads "error ", then its code, then the message; every refusal in this file uses
  // code -32603.
  if (!answer.ok) return "error " + std::to_string(answer.code) + ": " + answer.message;
  return answer.text;
}

// Arguments (each case's members over a time trigger for "sync") and the message each is refused with.
using Refusals = std::span<const std::pair<json, std::string>>;

// Each case starts from a time trigger for sync, and update() adds or overwrites the case's
// members. A case can therefore replace function_name or trigger_type as well as add config.
void expect_refused(GoogleFixture& f, Refusals cases) {
  for (const auto& [extra, message] : cases) {
    json arguments = {{"trigger_type", "time"}, {"function_name", "sync"}};
    arguments.update(extra);
    // The dump shows the merged arguments, so a failing case can be told apart from the others.
    EXPECT_EQ(generated(f, arguments), "error -32603: " + message) << arguments.dump();
  }
}

// With no config, a time trigger defaults to daily at 9:00 through createDailyTrigger_; the text
// is compared in full.
TEST(TriggerCode, TheDailyTriggerWhole) {
  GoogleFixture f;
  EXPECT_EQ(generated(f, {{"trigger_type", "time"}, {"function_name", "sync"}}), R"(INSTALLABLE TRIGGER
==================================================

1. Add this code to your script using script_update_content
2. Run the setup function ONCE (manually in Apps Script editor or via script_run_function)
3. The trigger will then run automatically on schedule

To check installed triggers: Apps Script editor > Triggers (clock icon)

CODE TO ADD:
--------------------------------------------------

// Run this function ONCE to install the trigger
function createDailyTrigger_sync() {
  // Delete existing triggers for this function first
  const triggers = ScriptApp.getProjectTriggers();
  triggers.forEach(trigger => {
    if (trigger.getHandlerFunction() === 'sync') {
      ScriptApp.deleteTrigger(trigger);
    }
  });

  // Create new trigger - runs daily at 9:00
  ScriptApp.newTrigger('sync')
    .timeBased()
    .atHour(9)
    .everyDays(1)
    .create();

  Logger.log('Trigger created: sync will run daily at 9:00');
}

// SIMPLE TRIGGERS run automatically but have limited permissions.
// INSTALLABLE TRIGGERS require running createTrigger_xxx() once but have full permissions.)");
  // Generating trigger code sends no request to Google.
  EXPECT_TRUE(f.google.requests().empty());
}

TEST(TriggerCode, EveryKind) {
  // A null config means the config member is left out of the arguments altogether.
  struct Case {
    json config;
    const char* type;
    std::string expected;
  };
  // Interval 2.5 gives the same 5-minute code as a missing interval. Weekly with hour -1 falls
  // back to MONDAY at 9:00 instead of being refused, unlike hours 24 and 99 in the later test. A
  // config that is a string or an array acts like no config: on_edit for a spreadsheet, the
  // installable form-submit trigger for a form.
  const Case cases[] = {
      {{{"interval_type", "minutes"}}, "time",
       installable(setup_code("", "createTimeTrigger_", "every 5 minutes", "    .timeBased()\n    .everyMinutes(5)\n",
                              "will run every 5 minutes"))},
      {{{"interval_type", "minutes"}, {"interval", 2.5}}, "time",
       installable(setup_code("", "createTimeTrigger_", "every 5 minutes", "    .timeBased()\n    .everyMinutes(5)\n",
                              "will run every 5 minutes"))},
      {{{"interval_type", "minutes"}, {"interval", 15}}, "TIME",
       installable(setup_code("", "createTimeTrigger_", "every 15 minutes", "    .timeBased()\n    .everyMinutes(15)\n",
                              "will run every 15 minutes"))},
      {{{"interval_type", "hours"}}, "Time",
       installable(setup_code("", "createTimeTrigger_", "every 1 hour(s)", "    .timeBased()\n    .everyHours(1)\n",
                              "will run every 1 hour(s)"))},
      {{{"interval_type", "hours"}, {"interval", 6}}, "time",
       installable(setup_code("", "createTimeTrigger_", "every 6 hour(s)", "    .timeBased()\n    .everyHours(6)\n",
                              "will run every 6 hour(s)"))},
      {{{"interval_type", "daily"}, {"hour", 0}}, "time",
       installable(setup_code("", "createDailyTrigger_", "daily at 0:00",
                              "    .timeBased()\n    .atHour(0)\n    .everyDays(1)\n", "will run daily at 0:00"))},
      {{{"interval_type", "weekly"}, {"day", "friday"}, {"hour", 17}}, "time",
       installable(setup_code("", "createWeeklyTrigger_", "weekly on FRIDAY at 17:00",
                              "    .timeBased()\n    .onWeekDay(ScriptApp.WeekDay.FRIDAY)\n    .atHour(17)\n",
                              "will run every FRIDAY at 17:00"))},
      {{{"interval_type", "weekly"}, {"hour", -1}}, "time",
       installable(setup_code("", "createWeeklyTrigger_", "weekly on MONDAY at 9:00",
                              "    .timeBased()\n    .onWeekDay(ScriptApp.WeekDay.MONDAY)\n    .atHour(9)\n",
                              "will run every MONDAY at 9:00"))},
      {nullptr, "spreadsheet", simple(simple_code("a user edits the spreadsheet", "onEdit"))},
      {{{"event_type", "on_open"}}, "Spreadsheet", simple(simple_code("the spreadsheet is opened", "onOpen"))},
      {{{"event_type", "on_change"}}, "spreadsheet",
       installable(setup_code("// This must be run from a script BOUND to a Google Sheet\n", "createChangeTrigger_",
                              "when spreadsheet changes",
                              "    .forSpreadsheet(SpreadsheetApp.getActive())\n    .onChange()\n",
                              "will run on spreadsheet change"))},
      {"on_change", "spreadsheet", simple(simple_code("a user edits the spreadsheet", "onEdit"))},
      {nullptr, "document", simple(simple_code("the document is opened", "onOpen"))},
      {json::array({{{"event_type", "on_open"}}}), "form",
       installable(setup_code("// This must be run from a script BOUND to the Google Form\n", "createFormSubmitTrigger_",
                              "when form is submitted", "    .forForm(FormApp.getActiveForm())\n    .onFormSubmit()\n",
                              "will run on form submit"))},
      {{{"event_type", "on_open"}}, "form", simple(simple_code("the form is opened", "onOpen"))},
      {nullptr, "calendar",
       installable(setup_code("", "createCalendarTrigger_", "when calendar events are updated",
                              "    .forUserCalendar('primary')\n    .onEventUpdated()\n",
                              "will run on calendar event updates for primary"))},
      {{{"calendar_id", "team@group.calendar.google.com"}}, "calendar",
       installable(setup_code("", "createCalendarTrigger_", "when calendar events are updated",
                              "    .forUserCalendar('team@group.calendar.google.com')\n    .onEventUpdated()\n",
                              "will run on calendar event updates for team@group.calendar.google.com"))},
      {{{"calendar_id", ""}}, "calendar",
       installable(setup_code("", "createCalendarTrigger_", "when calendar events are updated",
                              "    .forUserCalendar('')\n    .onEventUpdated()\n",
                              "will run on calendar event updates for "))},
  };
  GoogleFixture f;
  // An empty calendar_id is written as '' and not replaced by primary. Only an absent id gives
  // 'primary'.
  for (const auto& c : cases) {
    // The trigger type word ignores case, as "TIME", "Time" and "Spreadsheet" show.
    json arguments = {{"trigger_type", c.type}, {"function_name", "sync"}};
    if (!c.config.is_null()) arguments["config"] = c.config;
    EXPECT_EQ(generated(f, arguments), c.expected) << arguments.dump();
  }
}

// The checks run in order (name, type, kind), each with its own text; no request is ever made.
TEST(TriggerCode, Refusals) {
  // "send-mail" with the bad type "nope" gets the name message, so the name is checked first. The
  // unknown type "Weekly" is echoed lower-cased as 'weekly', while 'Minutes' and 'ON_EDIT' are
  // echoed as written and refused. Only the trigger type is matched without regard to case.
  const std::pair<json, std::string> cases[] = {
      {{{"function_name", ""}}, "Invalid function name ''. Must contain only alphanumeric characters and underscores."},
      {{{"function_name", "send-mail"}, {"trigger_type", "nope"}},
       "Invalid function name 'send-mail'. Must contain only alphanumeric characters and underscores."},
      {{{"function_name", "send mail"}},
       "Invalid function name 'send mail'. Must contain only alphanumeric characters and underscores."},
      {{{"function_name", "1st"}}, "Function name '1st' cannot start with a digit."},
      {{{"function_name", "x"}, {"trigger_type", "Weekly"}},
       "Unknown trigger type 'weekly'. Valid types: time, spreadsheet, document, form, calendar"},
      {{{"config", {{"interval_type", "Minutes"}}}},
       "Unknown time interval type 'Minutes'. Valid: minutes, hours, daily, weekly"},
      {{{"trigger_type", "spreadsheet"}, {"config", {{"event_type", "ON_EDIT"}}}},
       "Unknown spreadsheet event type 'ON_EDIT'. Valid: on_open, on_edit, on_change"},
      {{{"trigger_type", "document"}, {"config", {{"event_type", "on_edit"}}}},
       "Unknown document event type 'on_edit'. Valid: on_open"},
      {{{"trigger_type", "form"}, {"config", {{"event_type", "on_change"}}}},
       "Unknown form event type 'on_change'. Valid: on_form_submit, on_open"},
  };
  GoogleFixture f;
  // Each case here merges over a time trigger for sync, so only the member under test differs.
  expect_refused(f, cases);
  // Names that pass: underscores and digits after the first character, letters of any script.
  for (const char* name : {"_job2", "\u00e9t\u00e9", "\u0441\u0438\u043d\u043a", "\u540c\u671f"}) {
    // Leading underscores, later digits and letters outside ASCII all pass; rfind at position 0
    // checks that the answer starts with the installable head.
    EXPECT_EQ(generated(f, {{"trigger_type", "calendar"}, {"function_name", name}}).rfind("INSTALLABLE TRIGGER", 0), 0u)
        << name;
  }
  // No check, accepted or refused, made any request.
  EXPECT_TRUE(f.google.requests().empty());
}

// A calendar id is JavaScript data, never code: it is written as a string literal in both places, so an
// id such as x');MailApp.sendEmail(...);// stays inside the quotes.
TEST(TriggerCode, CalendarIdsCannotAddCode) {
  const std::pair<std::string, std::string> cases[] = {
      {"x');MailApp.sendEmail('a@b.c','s','b');//", R"(x\');MailApp.sendEmail(\'a@b.c\',\'s\',\'b\');//)"},
      {"back\\slash", R"(back\\slash)"},
      {"line\nbreak\r\t", R"(line\nbreak\r\t)"},
      {std::string("nul\0bell\x07" "del\x7f", 13), R"(nul\x00bell\x07del\x7F)"},
      {"sep\u2028par\u2029", R"(sep\u2028par\u2029)"},
      {"\"double\" \u00e9", "\"double\" \u00e9"},
  };
  GoogleFixture f;
  for (const auto& [id, literal] : cases) {
    const std::string code = generated(f, {{"trigger_type", "calendar"},
                                           {"function_name", "sync"},
                                           {"config", {{"calendar_id", id}}}});
    // The same escaped literal must appear both in forUserCalendar and in the logged message.
    EXPECT_EQ(code, installable(setup_code("", "createCalendarTrigger_", "when calendar events are updated",
                                           "    .forUserCalendar('" + literal + "')\n    .onEventUpdated()\n",
                                           "will run on calendar event updates for " + literal)))
        << id;
  }
}

// What the generated code would do wrong when run is refused instead: a weekday Apps Script does not
// know (or code in its place), minute and hour intervals and hours it refuses, names that are no identifier, a
// reserved word, or a function that the simple trigger could not call.
TEST(TriggerCode, ValuesThatWouldFailWhenRunAreRefused) {
  // Weekdays must be one of seven names, minute intervals one of 1, 5, 10, 15, 30, hour intervals
  // one of 1, 2, 4, 6, 8, 12, and hours 0 to 23. U+00B2 and U+24B6 fail as not alphanumeric,
  // U+0663 counts as a leading digit, and U+0903 is refused as a first character. A name equal to
  // the handler, or to its parameter e, would make the handler's call reach itself or the event
  // object, not the function.
  const std::pair<json, std::string> cases[] = {
      {{{"config", {{"interval_type", "weekly"}, {"day", "FRIDAY);MailApp.sendEmail('a');//"}}}},
       "Unknown day 'FRIDAY);MailApp.sendEmail('a');//'. Valid: MONDAY, TUESDAY, WEDNESDAY, THURSDAY, FRIDAY, "
       "SATURDAY, SUNDAY"},
      {{{"config", {{"interval_type", "weekly"}, {"day", "funday"}}}},
       "Unknown day 'funday'. Valid: MONDAY, TUESDAY, WEDNESDAY, THURSDAY, FRIDAY, SATURDAY, SUNDAY"},
      {{{"config", {{"interval_type", "minutes"}, {"interval", 7}}}},
       "Invalid interval 7 for minutes. Valid: 1, 5, 10, 15, 30"},
      {{{"config", {{"interval_type", "minutes"}, {"interval", 0}}}},
       "Invalid interval 0 for minutes. Valid: 1, 5, 10, 15, 30"},
      {{{"config", {{"interval_type", "hours"}, {"interval", 3}}}}, "Invalid interval 3 for hours. Valid: 1, 2, 4, 6, 8, 12"},
      {{{"config", {{"interval_type", "hours"}, {"interval", 24}}}},
       "Invalid interval 24 for hours. Valid: 1, 2, 4, 6, 8, 12"},
      {{{"config", {{"interval_type", "hours"}, {"interval", 0}}}}, "Invalid interval 0 for hours. Valid: 1, 2, 4, 6, 8, 12"},
      {{{"config", {{"interval_type", "daily"}, {"hour", 24}}}}, "Invalid hour 24. Valid: 0 to 23"},
      {{{"config", {{"interval_type", "weekly"}, {"hour", 99}}}}, "Invalid hour 99. Valid: 0 to 23"},
      {{{"function_name", "x\u00b2"}},
       "Invalid function name 'x\u00b2'. Must contain only alphanumeric characters and underscores."},
      {{{"function_name", "\u24b6bc"}},
       "Invalid function name '\u24b6bc'. Must contain only alphanumeric characters and underscores."},
      {{{"function_name", "\u0663x"}}, "Function name '\u0663x' cannot start with a digit."},
      {{{"function_name", "\u0903x"}}, "Invalid function name '\u0903x'. Must start with a letter or an underscore."},
      {{{"function_name", "delete"}}, "Invalid function name 'delete'. It is a reserved word of JavaScript."},
      {{{"function_name", "function"}}, "Invalid function name 'function'. It is a reserved word of JavaScript."},
      {{{"trigger_type", "spreadsheet"}, {"function_name", "onEdit"}},
       "Function name 'onEdit' cannot be called from the simple trigger onEdit(e): give the function another name."},
      {{{"trigger_type", "document"}, {"function_name", "onOpen"}},
       "Function name 'onOpen' cannot be called from the simple trigger onOpen(e): give the function another name."},
      {{{"trigger_type", "form"}, {"function_name", "e"}, {"config", {{"event_type", "on_open"}}}},
       "Function name 'e' cannot be called from the simple trigger onOpen(e): give the function another name."},
  };
  GoogleFixture f;
  // Every case needs the exact message, which also fixes which check refuses it first.
  expect_refused(f, cases);
  // The handler's name is fine where it is no simple trigger's own: an installable trigger, or the other
  // handler.
  EXPECT_EQ(generated(f, {{"trigger_type", "spreadsheet"}, {"function_name", "onOpen"}}).rfind("SIMPLE TRIGGER", 0), 0u);
  // With no config, a form trigger is the installable form-submit one, so onOpen collides with no
  // handler there.
  EXPECT_EQ(generated(f, {{"trigger_type", "form"}, {"function_name", "onOpen"}}).rfind("INSTALLABLE", 0), 0u);
  // Each accepted minute interval is written as given into everyMinutes.
  for (int minutes : {1, 5, 10, 15, 30}) {
    const std::string code =
        generated(f, {{"trigger_type", "time"}, {"function_name", "sync"},
                      {"config", {{"interval_type", "minutes"}, {"interval", minutes}}}});
    EXPECT_NE(code.find(".everyMinutes(" + std::to_string(minutes) + ")"), std::string::npos) << code;
  }
  // Each accepted hour interval is written as given into everyHours.
  for (int hours : {1, 2, 4, 6, 8, 12}) {
    const std::string code =
        generated(f, {{"trigger_type", "time"}, {"function_name", "sync"},
                      {"config", {{"interval_type", "hours"}, {"interval", hours}}}});
    EXPECT_NE(code.find(".everyHours(" + std::to_string(hours) + ")"), std::string::npos) << code;
  }
}

}  // namespace
}  // namespace suitebridge::apps_script
