// Binding a call's arguments to each kind of parameter record: defaults, optional fields, null, wrong
// JSON types, integer ranges, the order in which faults are found and the exact messages.
#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "tools/binding.hpp"
#include "tools/params_apps_script.hpp"
#include "tools/params_calendar_contacts.hpp"
#include "tools/params_docs.hpp"
#include "tools/params_drive_sheets_slides.hpp"
#include "tools/params_forms_tasks_search.hpp"
#include "tools/params_gmail_chat.hpp"

namespace suitebridge::tools {
namespace {

using nlohmann::json;

// Detects std::optional members, so bound() can leave out fields that stayed empty; every other
// type falls to the false primary template.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Binds `args` (nullptr: the call has no arguments) and shows the outcome as text: "error: " and the
// binding message, or the bound record as JSON with the fields that were left empty omitted.
template <class Record>
std::string bound(const char* args) {
  json parsed;
  // json::parse throws on malformed text, so every row's arguments must be valid JSON. The default
  // json is null, but it is passed on only when args is given.
  if (args != nullptr) parsed = json::parse(args);
  // A null pointer stands for a call with no arguments. The GeneralRules rows show that it binds
  // the same way as a JSON null or an empty object.
  auto result = bind_record<Record>(args != nullptr ? &parsed : nullptr);
  if (!result) return "error: " + result.error();
  // nlohmann::json objects keep their keys sorted, so the dumped record lists fields
  // alphabetically, not in declaration order. That is why expected texts read "max_results" before
  // "query".
  json out = json::object();
  std::size_t i = 0;
  // The counter i pairs each visited member with Record::spec().fields[i], so this relies on
  // visit_fields walking members in the order the spec lists them.
  result->visit_fields([&](const auto& member) {
    const std::string name(Record::spec().fields[i++].name);
    // An empty optional is skipped, so a null given for an optional field leaves no trace:
    // {"folder_id":null} comes out as only {"max_results":20}.
    if constexpr (is_optional<std::decay_t<decltype(member)>>::value) {
      // The value keeps its C++ type, so an optional f64 given as 300 dumps as 300.0.
      if (member) out[name] = *member;
    } else {
      // Required fields are always written, so a required JSON value given as null shows as
      // "format":null.
      out[name] = member;
    }
  });
  return out.dump();
}

// One expectation: a bound<Record> instance, the argument text or nullptr for none, and the
// expected outcome text.
struct Row {
  std::string (*bind)(const char*);
  const char* args;
  std::string expected;
};

// EXPECT rather than ASSERT lets every row run, so all mismatches are reported in one pass.
void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // nullptr arguments are printed as "(none)" instead of streaming a null char pointer.
    EXPECT_EQ(row.bind(row.args), row.expected) << "arguments: " << (row.args ? row.args : "(none)");
  }
}

// Shorthands reused across tests. SearchDriveParams has a required string and a u32 that defaults
// to 10. FormatSheetRangeParams has i64 fields and a required JSON value, and InsertDocImageParams
// mixes i64 with optional f64 fields.
constexpr auto search_drive = &bound<SearchDriveParams>;
constexpr auto format_range = &bound<FormatSheetRangeParams>;
constexpr auto doc_image = &bound<InsertDocImageParams>;

// Every FormatSheetRangeParams field is present, with the JSON value field format given as null.
const char* const kFullRange =
    R"({"spreadsheet_id":"s","sheet_id":1,"start_row":0,"end_row":2,"start_col":0,"end_col":3,"format":null})";

// Covers rules shared by all records: what counts as no arguments, exact member names, the order
// in which faults are reported, and arguments that are not an object. Those are described by kind
// against "struct" plus the record name.
TEST(Binding, GeneralRules) {
  // In the three-fault format_range row the names sort as end_col, end_row, start_row, so
  // end_col's value "c" is reported even though start_row comes first in the text.
  check({
      // No arguments, null and an empty object all count as an empty object.
      {search_drive, nullptr, "error: missing field `query`"},
      {search_drive, "null", "error: missing field `query`"},
      {search_drive, "{}", "error: missing field `query`"},
      {search_drive, R"({"query":"x"})", R"({"max_results":10,"query":"x"})"},
      // Member names match exactly; other members are ignored.
      {search_drive, R"({"Query":"x"})", "error: missing field `query`"},
      {search_drive, R"({"query":"x","extra":[1,2],"maxResults":3})", R"({"max_results":10,"query":"x"})"},
      // A wrong value wins over a missing field; of two wrong values the first by name is reported.
      {search_drive, R"({"max_results":"x"})", R"(error: invalid type: string "x", expected u32)"},
      {search_drive, R"({"query":5,"max_results":"x"})", R"(error: invalid type: string "x", expected u32)"},
      {format_range, R"({"start_row":"s","end_row":"r","end_col":"c"})",
       R"(error: invalid type: string "c", expected i64)"},
      // Missing fields are reported in declaration order.
      {format_range, R"({"sheet_id":1,"start_row":0,"end_row":2,"start_col":0,"format":{}})",
       "error: missing field `spreadsheet_id`"},
      {format_range, R"({"spreadsheet_id":"s","sheet_id":1,"start_row":0,"end_row":2,"start_col":0,"end_col":3})",
       "error: missing field `format`"},
      // A required JSON value takes null as its value.
      {format_range, kFullRange,
       R"({"end_col":3,"end_row":2,"format":null,"sheet_id":1,"spreadsheet_id":"s","start_col":0,"start_row":0})"},
      // Arguments that are not an object.
      {search_drive, "[1]", "error: invalid type: sequence, expected struct SearchDriveParams"},
      {search_drive, R"("x")", R"(error: invalid type: string "x", expected struct SearchDriveParams)"},
  });
}

// A value of the wrong kind gives "invalid type", while an integer out of range gives "invalid
// value". For u32, 4294967295 (2^32 - 1) binds and 4294967296 fails. A number written with a
// fraction or exponent counts as floating point even when it is whole, so 1e1 is reported as
// `10.0`.
TEST(Binding, ValuesOfTheWrongKind) {
  // For i64 the bounds are -9223372036854775808 and 9223372036854775807 inclusive. In the same
  // image record the f64 width takes the integer 300, while the i64 index rejects 12.5.
  check({
      // u32: only integers written without fraction or exponent, from 0 to 4294967295.
      {search_drive, R"({"query":"x","max_results":0})", R"({"max_results":0,"query":"x"})"},
      {search_drive, R"({"query":"x","max_results":4294967295})", R"({"max_results":4294967295,"query":"x"})"},
      {search_drive, R"({"query":"x","max_results":-1})", "error: invalid value: integer `-1`, expected u32"},
      {search_drive, R"({"query":"x","max_results":4294967296})",
       "error: invalid value: integer `4294967296`, expected u32"},
      {search_drive, R"({"query":"x","max_results":10.0})", "error: invalid type: floating point `10.0`, expected u32"},
      {search_drive, R"({"query":"x","max_results":1e1})", "error: invalid type: floating point `10.0`, expected u32"},
      {search_drive, R"({"query":"x","max_results":25.0})", "error: invalid type: floating point `25.0`, expected u32"},
      {search_drive, R"({"query":"x","max_results":true})", "error: invalid type: boolean `true`, expected u32"},
      {search_drive, R"({"query":"x","max_results":"5"})", R"(error: invalid type: string "5", expected u32)"},
      {search_drive, R"({"query":"x","max_results":null})", "error: invalid type: null, expected u32"},
      // Strings: no conversion from other kinds; quotes and backslashes are escaped in the message.
      {search_drive, R"({"query":["a"]})", "error: invalid type: sequence, expected a string"},
      {search_drive, R"({"query":{"a":1}})", "error: invalid type: map, expected a string"},
      {search_drive, R"({"query":false})", "error: invalid type: boolean `false`, expected a string"},
      {search_drive, R"({"query":"x","max_results":"a\"b\\c"})", R"(error: invalid type: string "a\"b\\c", expected u32)"},
      // i64: the whole signed 64-bit range, nothing beyond it.
      {format_range,
       R"({"spreadsheet_id":"s","sheet_id":9223372036854775807,"start_row":-9223372036854775808,"end_row":-1,"start_col":0,"end_col":0,"format":1})",
       R"({"end_col":0,"end_row":-1,"format":1,"sheet_id":9223372036854775807,"spreadsheet_id":"s","start_col":0,"start_row":-9223372036854775808})"},
      {format_range, R"({"sheet_id":9223372036854775808})",
       "error: invalid value: integer `9223372036854775808`, expected i64"},
      {format_range, R"({"sheet_id":"0"})", R"(error: invalid type: string "0", expected i64)"},
      {format_range, R"({"start_row":12.5})", "error: invalid type: floating point `12.5`, expected i64"},
      // f64: any number, integers included; optional, so null leaves it empty.
      {doc_image, R"({"document_id":"d","image_url":"u","index":1,"width":300,"height":null})",
       R"({"document_id":"d","image_url":"u","index":1,"width":300.0})"},
      {doc_image, R"({"document_id":"d","image_url":"u","index":1,"width":"300"})",
       R"(error: invalid type: string "300", expected f64)"},
      {doc_image, R"({"document_id":"d","image_url":"u","index":12.5})",
       "error: invalid type: floating point `12.5`, expected i64"},
  });
}

// describe_found renders a found value for messages. Integers are written in decimal, up to the
// unsigned 64-bit maximum. Floats are written in shortest form but always with a fraction or
// exponent (10.0, 0.1, 1e20, 1.5e-7). Strings are quoted with escapes such as \t, and arrays and
// objects are named only by kind.
TEST(Binding, DescribesFoundValues) {
  const std::vector<std::pair<json, std::string>> rows = {
      {json(nullptr), "null"},
      {json(true), "boolean `true`"},
      {json(-7), "integer `-7`"},
      {json(18446744073709551615ull), "integer `18446744073709551615`"},
      {json(10.0), "floating point `10.0`"},
      {json(-0.5), "floating point `-0.5`"},
      {json(0.1), "floating point `0.1`"},
      {json(1e20), "floating point `1e20`"},
      {json(1.5e-7), "floating point `1.5e-7`"},
      {json("tab\there"), R"(string "tab\there")"},
      // NUL by letter; invisible characters such as a zero-width space as \u{...}.
      {json(std::string("a\0b\u200b", 6)), R"(string "a\0b\u{200b}")"},
      {json::array(), "sequence"},
      {json::object(), "map"},
  };
  // Each value is described on its own, independent of any expected type.
  for (const auto& [value, text] : rows) EXPECT_EQ(describe_found(value), text);
}

// bind_arguments turns a binding failure into the call error: code -32602, the JSON-RPC invalid
// params code, the binding text prefixed with "failed to deserialize parameters: ", and empty
// data. On success it returns the record.
TEST(Binding, SharedRecordReadersAnswerWithTheCallError) {
  // Passing nullptr binds as an empty object, so the first required field is reported missing.
  auto missing = bind_arguments<DriveFileIdParams>(nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, -32602);
  EXPECT_EQ(missing.error().message, "failed to deserialize parameters: missing field `file_id`");
  EXPECT_TRUE(missing.error().data_json.empty());

  const json wrong = json::parse(R"({"document_id":42})");
  auto doc = bind_arguments<DocIdParams>(&wrong);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().message, "failed to deserialize parameters: invalid type: integer `42`, expected a string");

  // Both spellings are given; only the exact snake_case name binds, and scriptId is ignored.
  const json ok = json::parse(R"({"script_id":"abc","scriptId":"other"})");
  auto script = bind_arguments<ScriptProjectIdParams>(&ok);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->script_id, "abc");
}

// Defaults fill absent fields, such as content "", mime_type "text/plain" and role "reader". An
// explicit null for a defaulted field such as mime_type fails, while null for an optional field
// such as folder_id just leaves it empty. Sheet values must be a sequence of sequences whose cells
// may be any JSON value, and empty rows are kept.
TEST(Binding, DriveSheetsAndSlidesRecords) {
  const auto file_id = &bound<DriveFileIdParams>;
  check({
      {file_id, R"({"file_id":"abc"})", R"({"file_id":"abc"})"},
      {file_id, R"({"file_id":"abc","fileId":"zzz"})", R"({"file_id":"abc"})"},
      {file_id, R"({"fileId":"abc"})", "error: missing field `file_id`"},
      {file_id, R"({"file_id":42})", "error: invalid type: integer `42`, expected a string"},
      {file_id, R"({"file_id":null})", "error: invalid type: null, expected a string"},
      {&bound<ListSpreadsheetsParams>, nullptr, R"({"max_results":10})"},
      {&bound<ListDriveItemsParams>, R"({"folder_id":null})", R"({"max_results":20})"},
      {&bound<CreateDriveFileParams>, R"({"name":"n"})", R"({"content":"","mime_type":"text/plain","name":"n"})"},
      {&bound<CreateDriveFileParams>, R"({"name":"n","mime_type":null})",
       "error: invalid type: null, expected a string"},
      {&bound<ManageDriveAccessParams>, R"({"file_id":"f","action":"share","email":"e"})",
       R"({"action":"share","email":"e","file_id":"f","role":"reader"})"},
      {&bound<ManageDriveAccessParams>, R"({"file_id":"f","action":"share"})", "error: missing field `email`"},
      {&bound<SetDrivePermissionsParams>, R"({"file_id":"f","permission_type":"anyone"})",
       "error: missing field `role`"},
      {&bound<ModifySheetValuesParams>, R"({"spreadsheet_id":"s","range":"A1","values":["a","b"]})",
       R"(error: invalid type: string "a", expected a sequence)"},
      {&bound<ModifySheetValuesParams>, R"({"spreadsheet_id":"s","range":"A1","values":[[1,"x",true,null],[]]})",
       R"({"range":"A1","spreadsheet_id":"s","values":[[1,"x",true,null],[]]})"},
      {&bound<AppendSheetRowsParams>, R"({"spreadsheet_id":"s","range":"Sheet1"})", "error: missing field `values`"},
      {&bound<ConditionalFormattingParams>,
       R"({"spreadsheet_id":"s","sheet_id":0,"action":"list","rule":null,"rule_index":null})",
       R"({"action":"list","sheet_id":0,"spreadsheet_id":"s"})"},
      {&bound<ConditionalFormattingParams>, R"({"spreadsheet_id":"s","sheet_id":0,"action":"delete","rule_index":-2})",
       R"({"action":"delete","rule_index":-2,"sheet_id":0,"spreadsheet_id":"s"})"},
      {&bound<ResizeSheetDimensionsParams>, R"({"spreadsheet_id":"s","sheet_id":0,"operations":[]})",
       R"({"operations":[],"sheet_id":0,"spreadsheet_id":"s"})"},
      {&bound<BatchUpdateSlidesParams>, R"({"presentation_id":"p","requests":{}})",
       "error: invalid type: map, expected a sequence"},
      {&bound<SlidesCommentsParams>, R"({"presentation_id":"p","action":"list","content":null})",
       R"({"action":"list","presentation_id":"p"})"},
      {&bound<GetSlideThumbnailParams>, R"({"presentation_id":"p"})", "error: missing field `page_id`"},
  });
}

// match_case defaults to false yet rejects null, while the optional comment fields all accept
// null. Table data is an optional sequence of string sequences: a number inside a row fails, a
// bare string row fails, and null leaves the field out. The required style value accepts null, and
// indices may be negative.
TEST(Binding, DocsRecords) {
  check({
      {&bound<SearchDocsParams>, R"({"query":"q"})", R"({"max_results":10,"query":"q"})"},
      {&bound<ListDocsInFolderParams>, R"({"folder_id":"f"})", R"({"folder_id":"f","max_results":20})"},
      {&bound<FindReplaceDocParams>, R"({"document_id":"d","find_text":"a","replace_text":"b"})",
       R"({"document_id":"d","find_text":"a","match_case":false,"replace_text":"b"})"},
      {&bound<FindReplaceDocParams>, R"({"document_id":"d","find_text":"a","replace_text":"b","match_case":null})",
       "error: invalid type: null, expected a boolean"},
      {&bound<DocCommentParams>, R"({"document_id":"d","content":null,"comment_id":null,"action":null})",
       R"({"document_id":"d"})"},
      {&bound<UpdateParagraphStyleParams>, R"({"document_id":"d","start_index":-5,"end_index":-1,"style":null})",
       R"({"document_id":"d","end_index":-1,"start_index":-5,"style":null})"},
      {&bound<UpdateParagraphStyleParams>, R"({"document_id":"d","start_index":1,"end_index":2})",
       "error: missing field `style`"},
      {&bound<BatchUpdateDocParams>, R"({"document_id":"d","operations":[]})",
       R"({"document_id":"d","operations":[]})"},
      {&bound<BatchUpdateDocParams>, R"({"document_id":"d","operations":{}})",
       "error: invalid type: map, expected a sequence"},
      {&bound<CreateTableWithDataParams>, R"({"document_id":"d","index":1,"rows":2,"columns":2,"data":[["a","b"],[]]})",
       R"({"columns":2,"data":[["a","b"],[]],"document_id":"d","index":1,"rows":2})"},
      {&bound<CreateTableWithDataParams>, R"({"document_id":"d","index":1,"rows":2,"columns":2,"data":[["a",1]]})",
       "error: invalid type: integer `1`, expected a string"},
      {&bound<CreateTableWithDataParams>, R"({"document_id":"d","index":1,"rows":2,"columns":2,"data":["a"]})",
       R"(error: invalid type: string "a", expected a sequence)"},
      {&bound<CreateTableWithDataParams>, R"({"document_id":"d","index":1,"rows":2,"columns":2,"data":null})",
       R"({"columns":2,"document_id":"d","index":1,"rows":2})"},
      {&bound<CreateTableWithDataParams>, R"({"document_id":"d","index":1})", "error: missing field `rows`"},
      {&bound<DocIdParams>, R"({"document_id":"d","format":"md"})", R"({"document_id":"d"})"},
      {&bound<DocIdParams>, R"({"documentId":"d"})", "error: missing field `document_id`"},
      {&bound<CreateDocParams>, nullptr, "error: missing field `title`"},
  });
}

// SendGmailParams fills cc, bcc and attachments with empty sequences and html with false. to must
// be a single string, cc and bcc must be sequences of strings, and attachments may hold any JSON
// values. These defaulted fields reject null, unlike optional ones such as thread_id.
// filter_action and criteria take any JSON value.
TEST(Binding, GmailAndChatRecords) {
  const auto send = &bound<SendGmailParams>;
  check({
      {&bound<ListChatSpacesParams>, nullptr, R"({"max_results":20})"},
      {&bound<ListChatSpacesParams>, "{}", R"({"max_results":20})"},
      {&bound<GetChatMessagesParams>, R"({"space":"spaces/A"})", R"({"max_results":25,"space":"spaces/A"})"},
      {&bound<SearchChatParams>, R"({"query":"q"})", R"({"max_results":10,"query":"q"})"},
      {send, R"({"to":"a","subject":"s","body":"b"})",
       R"({"attachments":[],"bcc":[],"body":"b","cc":[],"html":false,"subject":"s","to":"a"})"},
      {send, "{}", "error: missing field `to`"},
      {send, R"({"to":"a"})", "error: missing field `subject`"},
      {send, R"({"to":["a"],"subject":"s","body":"b"})", "error: invalid type: sequence, expected a string"},
      {send, R"({"to":"a","subject":"s","body":"b","cc":"c"})", R"(error: invalid type: string "c", expected a sequence)"},
      {send, R"({"to":"a","subject":"s","body":"b","bcc":["x",1]})", "error: invalid type: integer `1`, expected a string"},
      {send, R"({"to":"a","subject":"s","body":"b","html":"true"})",
       R"(error: invalid type: string "true", expected a boolean)"},
      {send, R"({"to":"a","subject":"s","body":"b","attachments":null})", "error: invalid type: null, expected a sequence"},
      {send, R"({"to":"a","subject":"s","body":"b","attachments":[1,"x",null],"thread_id":null,"from_email":"me@x"})",
       R"({"attachments":[1,"x",null],"bcc":[],"body":"b","cc":[],"from_email":"me@x","html":false,"subject":"s","to":"a"})"},
      {&bound<DraftGmailParams>, R"({"to":"a","subject":"s","body":"b","html":null})",
       "error: invalid type: null, expected a boolean"},
      {&bound<GmailFiltersParams>, R"({"action":"create","criteria":null,"filter_action":"x"})",
       R"({"action":"create","filter_action":"x"})"},
      {&bound<GmailFiltersParams>, R"({"action":"create","criteria":[1],"filter_action":5})",
       R"({"action":"create","criteria":[1],"filter_action":5})"},
      {&bound<GmailLabelsParams>, R"({"action":"rename"})", R"({"action":"rename"})"},
      {&bound<GmailLabelsParams>, R"({"name":"n"})", "error: missing field `action`"},
      {&bound<ModifyGmailLabelsParams>, R"({"message_id":"m"})",
       R"({"add_label_ids":[],"message_id":"m","remove_label_ids":[]})"},
      {&bound<ModifyGmailLabelsParams>, R"({"message_id":"m","add_label_ids":null})",
       "error: invalid type: null, expected a sequence"},
      {&bound<BatchGetGmailParams>, R"({"message_ids":[]})", R"({"message_ids":[]})"},
      {&bound<SendChatMessageParams>, R"({"space":"s","text":"t","thread_key":null})", R"({"space":"s","text":"t"})"},
  });
}

// ListCalendarsParams has no fields, so any object binds to an empty record. calendar_id defaults
// to "primary" and rejects null, while the optional event field takes any JSON value, even a
// string, and drops null. Group member lists default to empty and reject null.
TEST(Binding, CalendarAndContactsRecords) {
  check({
      {&bound<ListCalendarsParams>, nullptr, "{}"},
      {&bound<ListCalendarsParams>, R"({"anything":[1]})", "{}"},
      {&bound<GetCalendarEventsParams>, "{}", R"({"calendar_id":"primary","max_results":10})"},
      {&bound<GetCalendarEventsParams>, R"({"calendar_id":null})", "error: invalid type: null, expected a string"},
      {&bound<QueryFreeBusyParams>, R"({"time_min":"a","time_max":"b","calendar_ids":[]})",
       R"({"calendar_ids":[],"time_max":"b","time_min":"a"})"},
      {&bound<QueryFreeBusyParams>, R"({"time_min":"a","time_max":"b","calendar_ids":["primary",5]})",
       "error: invalid type: integer `5`, expected a string"},
      {&bound<ManageCalendarEventParams>, R"({"action":"create","event":null})",
       R"({"action":"create","calendar_id":"primary"})"},
      {&bound<ManageCalendarEventParams>, R"({"action":"create","event":"x"})",
       R"({"action":"create","calendar_id":"primary","event":"x"})"},
      {&bound<ManageOutOfOfficeParams>, R"({"action":"list"})", R"({"action":"list","calendar_id":"primary"})"},
      {&bound<ManageFocusTimeParams>, R"({"action":"list","message":"m"})",
       R"({"action":"list","calendar_id":"primary"})"},
      {&bound<ListContactsParams>, nullptr, R"({"max_results":20})"},
      {&bound<ListContactGroupsParams>, nullptr, R"({"max_results":20})"},
      {&bound<SearchContactsParams>, R"({"query":"q"})", R"({"max_results":10,"query":"q"})"},
      {&bound<ManageContactGroupParams>, R"({"action":"create"})",
       R"({"action":"create","members":[],"remove_members":[]})"},
      {&bound<ManageContactGroupParams>, R"({"action":"create","members":null})",
       "error: invalid type: null, expected a sequence"},
      {&bound<BatchManageContactsParams>, R"({"action":"create","contacts":{}})",
       "error: invalid type: map, expected a sequence"},
      {&bound<BatchManageContactsParams>, R"({"action":"create","contacts":[null,1]})",
       R"({"action":"create","contacts":[null,1]})"},
      {&bound<ManageContactParams>, R"({"action":"delete","contact":null,"resource_name":"people/c1"})",
       R"({"action":"delete","resource_name":"people/c1"})"},
  });
}

// Apps Script records follow the same rules. parameters defaults to an empty sequence of any JSON
// values and dev_mode to false, and both reject null. version_number is a required i64 here, so -1
// binds while 3.0 and "3" do not. In the deployment record it is optional, and null drops it.
TEST(Binding, AppsScriptRecords) {
  const auto run = &bound<RunScriptFunctionParams>;
  const auto version = &bound<GetScriptVersionParams>;
  check({
      {&bound<ListScriptProjectsParams>, "{}", R"({"max_results":10})"},
      {&bound<ListScriptProcessesParams>, nullptr, R"({"max_results":10})"},
      {&bound<ScriptProjectIdParams>, "{}", "error: missing field `script_id`"},
      {&bound<ScriptProjectIdParams>, R"({"script_id":123})", "error: invalid type: integer `123`, expected a string"},
      {run, R"({"script_id":"s","function":"f"})", R"({"dev_mode":false,"function":"f","parameters":[],"script_id":"s"})"},
      {run, R"({"script_id":"s","function":"f","dev_mode":"yes"})",
       R"(error: invalid type: string "yes", expected a boolean)"},
      {run, R"({"script_id":"s","function":"f","dev_mode":null})", "error: invalid type: null, expected a boolean"},
      {run, R"({"script_id":"s","function":"f","parameters":[1,"a",null,{}]})",
       R"({"dev_mode":false,"function":"f","parameters":[1,"a",null,{}],"script_id":"s"})"},
      {run, R"({"script_id":"s","function":"f","parameters":null})", "error: invalid type: null, expected a sequence"},
      {run, "{}", "error: missing field `script_id`"},
      {version, R"({"script_id":"s","version_number":3})", R"({"script_id":"s","version_number":3})"},
      {version, R"({"script_id":"s","version_number":-1})", R"({"script_id":"s","version_number":-1})"},
      {version, R"({"script_id":"s","version_number":3.0})", "error: invalid type: floating point `3.0`, expected i64"},
      {version, R"({"script_id":"s","version_number":"3"})", R"(error: invalid type: string "3", expected i64)"},
      {version, R"({"script_id":"s"})", "error: missing field `version_number`"},
      {&bound<ManageScriptDeploymentParams>, R"({"script_id":"s","action":"create","version_number":null})",
       R"({"action":"create","script_id":"s"})"},
      {&bound<UpdateScriptContentParams>, R"({"script_id":"s","files":[]})", R"({"files":[],"script_id":"s"})"},
      {&bound<UpdateScriptContentParams>, R"({"script_id":"s","files":{}})",
       "error: invalid type: map, expected a sequence"},
      {&bound<GenerateTriggerCodeParams>, R"({"trigger_type":"time","function_name":"f","config":null})",
       R"({"function_name":"f","trigger_type":"time"})"},
      {&bound<GenerateTriggerCodeParams>, R"({"trigger_type":"time","function_name":"f","config":"x"})",
       R"({"config":"x","function_name":"f","trigger_type":"time"})"},
  });
}

// ListTasksParams defaults show_completed to true, task_list_id to "@default" and max_results to
// 20, and an explicit false overrides the default true. Both defaults reject null, while
// ManageTaskListParams holds task_list_id as an optional, so null there leaves it out.
// GetSearchEngineInfoParams has no fields and ignores every member.
TEST(Binding, FormsTasksAndSearchRecords) {
  const auto list_tasks = &bound<ListTasksParams>;
  const auto manage_task = &bound<ManageTaskParams>;
  check({
      {list_tasks, nullptr, R"({"max_results":20,"show_completed":true,"task_list_id":"@default"})"},
      {list_tasks, R"({"show_completed":false})", R"({"max_results":20,"show_completed":false,"task_list_id":"@default"})"},
      {list_tasks, R"({"show_completed":null})", "error: invalid type: null, expected a boolean"},
      {list_tasks, R"({"show_completed":"false"})", R"(error: invalid type: string "false", expected a boolean)"},
      {list_tasks, R"({"taskListId":"x"})", R"({"max_results":20,"show_completed":true,"task_list_id":"@default"})"},
      {&bound<ListTaskListsParams>, nullptr, R"({"max_results":10})"},
      {&bound<GetTaskParams>, "{}", "error: missing field `task_list_id`"},
      {&bound<GetTaskListParams>, R"({"task_id":"t"})", "error: missing field `task_list_id`"},
      {manage_task, R"({"action":"create"})", R"({"action":"create","task_list_id":"@default"})"},
      {manage_task, R"({"action":"create","task":null})", R"({"action":"create","task_list_id":"@default"})"},
      {manage_task, R"({"action":"create","task":{"title":"t"}})",
       R"({"action":"create","task":{"title":"t"},"task_list_id":"@default"})"},
      {manage_task, R"({"action":"create","task_list_id":null})", "error: invalid type: null, expected a string"},
      {&bound<ManageTaskListParams>, R"({"action":"delete","task_list_id":null})", R"({"action":"delete"})"},
      {&bound<ManageTaskListParams>, R"({"task_list_id":"l","title":"t"})", "error: missing field `action`"},
      {&bound<SetFormPublishParams>, R"({"form_id":"f"})", "error: missing field `accepting_responses`"},
      {&bound<SetFormPublishParams>, R"({"form_id":"f","accepting_responses":1})",
       "error: invalid type: integer `1`, expected a boolean"},
      {&bound<BatchUpdateFormParams>, R"({"form_id":"f","requests":[]})", R"({"form_id":"f","requests":[]})"},
      {&bound<BatchUpdateFormParams>, R"({"form_id":"f","requests":{}})", "error: invalid type: map, expected a sequence"},
      {&bound<ListFormResponsesParams>, R"({"form_id":"f","max_results":20.0})",
       "error: invalid type: floating point `20.0`, expected u32"},
      {&bound<ListFormResponsesParams>, R"({"form_id":"f","max_results":-5})",
       "error: invalid value: integer `-5`, expected u32"},
      {&bound<ListFormResponsesParams>, R"({"form_id":"f","max_results":0})", R"({"form_id":"f","max_results":0})"},
      {&bound<CustomSearchParams>, R"({"query":"q","max_results":4294967296})",
       "error: invalid value: integer `4294967296`, expected u32"},
      {&bound<GetSearchEngineInfoParams>, nullptr, "{}"},
      {&bound<GetSearchEngineInfoParams>, R"({"query":1,"x":null})", "{}"},
      {&bound<CreateFormParams>, R"({"title":"t","document_title":null})", R"({"title":"t"})"},
      {&bound<CreateFormParams>, R"({"document_title":"d"})", "error: missing field `title`"},
  });
}

}  // namespace
}  // namespace suitebridge::tools
