// The fake Google's check of requests against Google's discovery documents.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/contract.hpp"
#include "vexa/http.hpp"

namespace vexa::fake {
namespace {

using nlohmann::json;

// Builds a RecordedRequest directly from a method, a target and a body, so google_contract_refusal
// can be called on it without anything going over HTTP.
RecordedRequest request(std::string method, std::string target, std::string body = {},
                        std::string content_type = "application/json") {
  RecordedRequest r;
  r.method = std::move(method);
  r.target = std::move(target);
  // The target is split at its first '?'. "/drive/v3/files?bogus=1" gives path "/drive/v3/files"
  // and query "bogus=1". With no '?', find yields npos, substr(0, npos) keeps the whole target as
  // path, and the query stays empty.
  const auto q = r.target.find('?');
  r.path = r.target.substr(0, q);
  r.query = q == std::string::npos ? std::string() : r.target.substr(q + 1);
  r.body = std::move(body);
  // Only a non-empty body gets a Content-Type header, so GET cases carry no headers at all. The
  // default names JSON; cases override it for form, image or multipart bodies.
  if (!r.body.empty()) r.headers.emplace_back("Content-Type", std::move(content_type));
  return r;
}

// One update request of a Docs batchUpdate.
std::string docs_batch(const std::string& request_json) { return R"({"requests":[)" + request_json + "]}"; }

// Paths shared by many cases: a Docs batchUpdate on document d1, the primary calendar's events,
// and the tasks of list L1.
constexpr const char* kDocsBatch = "/v1/documents/d1:batchUpdate";
constexpr const char* kEvents = "/calendar/v3/calendars/primary/events";
constexpr const char* kTasks = "/tasks/v1/lists/L1/tasks";

// One row of the contract table. The what text labels the row in failure traces, and the request
// is handed to the check exactly as built. The message is compared only when status is 400, so 404
// rows leave it empty.
struct Case {
  const char* what;
  RecordedRequest request;
  int status;           // 0: Google takes the request
  const char* message;  // the error's message when refused
};

// Pins the check's verdicts across Docs, Drive, Calendar, Chat, Sheets, Slides, Forms, People and
// Tasks. A row with status 0 must draw no refusal at all. Any other row must draw exactly its
// status, and 400 rows must also match the error message word for word.
TEST(GoogleContract, RefusesWhatGoogleRefusesAndTakesTheRest) {
  // 2147483648 is 2^31, one past the int32 maximum 2147483647, so it is refused while "7" sent as
  // a text is taken. 2024 and 2000 are leap years, but 1900 is not (divisible by 100 and not by
  // 400), so "1900-02-29" refuses its row even though its start date is valid. Two bad dates in
  // one event expect a single "Bad Request". By contrast, two unknown member names expect both
  // messages joined by a newline.
  const Case cases[] = {
      // Member names at every depth; the proto names of Google's newer front end are taken too.
      {"a known request", request("POST", kDocsBatch, docs_batch(R"({"insertText":{"location":{"index":1},"text":"x"}})")), 0, ""},
      {"proto names", request("POST", kDocsBatch, docs_batch(R"({"insert_text":{"location":{"index":1},"text":"x"}})")), 0, ""},
      {"unknown at depth",
       request("POST", kDocsBatch,
               docs_batch(R"({"updateParagraphStyle":{"paragraphStyle":{"alignment":"START","bogus":1},"fields":"alignment"}})")),
       400,
       "Invalid JSON payload received. Unknown name \"bogus\" at 'requests[0].update_paragraph_style.paragraph_style': "
       "Cannot find field."},
      {"unknown at the root", request("POST", "/drive/v3/files", R"({"name":"a","foo":1})"), 400,
       "Invalid JSON payload received. Unknown name \"foo\": Cannot find field."},
      {"unknown in a Calendar event", request("POST", kEvents, R"({"summary":"a","start":{"dateTime":"2025-03-03T09:00:00Z","zone":"x"}})"),
       400, "Invalid JSON payload received. Unknown name \"zone\" at 'resource.start': Cannot find field."},
      {"two unknown names", request("POST", "/drive/v3/files", R"({"a":1,"b":2})"), 400,
       "Invalid JSON payload received. Unknown name \"a\": Cannot find field.\n"
       "Invalid JSON payload received. Unknown name \"b\": Cannot find field."},
      // Enum values.
      {"an enum word", request("POST", kDocsBatch, docs_batch(R"({"updateParagraphStyle":{"paragraphStyle":{"alignment":"left"},"fields":"alignment"}})")),
       400, "Invalid value at 'requests[0].update_paragraph_style.paragraph_style.alignment' (TYPE_ENUM), \"left\""},
      {"an enum value", request("POST", kDocsBatch, docs_batch(R"({"updateParagraphStyle":{"paragraphStyle":{"alignment":"CENTER"},"fields":"alignment"}})")),
       0, ""},
      // JSON types.
      {"a text for a boolean", request("POST", kDocsBatch, docs_batch(R"({"updateTextStyle":{"textStyle":{"bold":"true"},"fields":"bold"}})")),
       400, "Invalid value at 'requests[0].update_text_style.text_style.bold' (TYPE_BOOL), \"true\""},
      {"a number for a text", request("POST", "/drive/v3/files", R"({"name":5})"), 400,
       "Invalid value at 'name' (TYPE_STRING), 5"},
      {"a fraction for an int32", request("POST", kDocsBatch, docs_batch(R"({"insertText":{"location":{"index":1.5},"text":"x"}})")),
       400, "Invalid value at 'requests[0].insert_text.location.index' (TYPE_INT32), 1.5"},
      {"an int32 past its range", request("POST", kDocsBatch, docs_batch(R"({"insertText":{"location":{"index":2147483648},"text":"x"}})")),
       400, "Invalid value at 'requests[0].insert_text.location.index' (TYPE_INT32), 2147483648"},
      {"an int32 as a text", request("POST", kDocsBatch, docs_batch(R"({"insertText":{"location":{"index":"7"},"text":"x"}})")), 0, ""},
      {"an int64 as a text", request("POST", "/drive/v3/files", R"({"size":"12"})"), 0, ""},
      {"an int64 as a number", request("POST", "/drive/v3/files", R"({"size":12})"), 0, ""},
      {"an int64 text that is no number", request("POST", "/drive/v3/files", R"({"size":"12a"})"), 400,
       "Invalid value at 'size' (TYPE_INT64), \"12a\""},
      {"a timestamp that is no time", request("POST", "/v1/spaces/A/messages", R"({"text":"x","createTime":"yesterday"})"), 400,
       "Invalid value at 'create_time' (type.googleapis.com/google.protobuf.Timestamp), \"yesterday\""},
      {"a timestamp", request("POST", "/v1/spaces/A/messages", R"({"text":"x","createTime":"2025-03-03T09:00:00.123456Z"})"), 0, ""},
      {"a text for a message", request("POST", kDocsBatch, docs_batch(R"({"insertText":{"location":"start","text":"x"}})")),
       400, "Invalid value at 'requests[0].insert_text.location' (type.googleapis.com/Location), \"start\""},
      {"a list for one value", request("POST", "/v1/documents", R"({"title":["a"]})"), 400,
       "Invalid JSON payload received. Unknown name \"title\": Proto field is not repeating, cannot start list."},
      {"one value for a list", request("POST", kDocsBatch, R"({"requests":{"insertText":{"text":"x"}}})"), 400,
       R"(Invalid value at 'requests' (type.googleapis.com/Request), {"insertText":{"text":"x"}})"},
      {"null leaves a member unset", request("POST", "/drive/v3/files", R"({"name":null,"parents":null})"), 0, ""},
      {"not JSON", request("POST", "/drive/v3/files", "{"), 400, "Invalid JSON payload received. Unexpected token."},
      {"not an object", request("POST", "/drive/v3/files", "[1]"), 400,
       "Invalid JSON payload received. Unknown name \"\": Root element must be a message."},
      // Query parameters.
      {"known query parameters", request("GET", "/drive/v3/files?q=x&pageSize=10&fields=files(id)&page_size=5"), 0, ""},
      {"an unknown query parameter", request("GET", "/drive/v3/files?bogus=1"), 400,
       "Invalid JSON payload received. Unknown name \"bogus\": Cannot bind query parameter. Field 'bogus' could not be "
       "found in request message."},
      {"Calendar ignores unknown query parameters", request("GET", std::string(kEvents) + "?bogus=1"), 0, ""},
      {"an integer query parameter", request("GET", "/drive/v3/files?pageSize=ten"), 400,
       "Invalid value at 'page_size' (TYPE_INT32), \"ten\""},
      {"an enum query parameter", request("GET", "/v1/documents/d1?suggestionsViewMode=inline"), 400,
       "Invalid value at 'suggestions_view_mode' (TYPE_ENUM), \"inline\""},
      {"a required query parameter", request("GET", "/drive/v3/files/f1/export"), 400, "Required parameter: mimeType"},
      {"a required query parameter given", request("GET", "/drive/v3/files/f1/export?mimeType=application%2Fpdf"), 0, ""},
      {"a time without an offset in the query", request("GET", std::string(kEvents) + "?timeMin=2025-03-03T00%3A00%3A00"), 400,
       "Bad Request"},
      {"a date in the query", request("GET", std::string(kEvents) + "?timeMin=2025-03-03"), 400, "Bad Request"},
      {"a time in the query", request("GET", std::string(kEvents) + "?timeMin=2025-03-03T00%3A00%3A00.5-07%3A00"), 0, ""},
      {"a free/busy interval without an offset",
       request("POST", "/calendar/v3/freeBusy", R"({"timeMin":"2025-03-03T00:00:00Z","timeMax":"2025-03-04T00:00:00"})"),
       400, "Bad Request"},
      {"a free/busy interval of dates",
       request("POST", "/calendar/v3/freeBusy", R"({"timeMin":"2025-03-03","timeMax":"2025-03-04T00:00:00Z"})"), 400,
       "Bad Request"},
      {"a free/busy interval with offsets",
       request("POST", "/calendar/v3/freeBusy",
               R"({"timeMin":"2025-03-03T00:00:00+01:00","timeMax":"2025-03-04T00:00:00Z","items":[{"id":"primary"}]})"),
       0, ""},
      {"a boolean query parameter", request("GET", "/v1/documents/d1?includeTabsContent=yes"), 400,
       "Invalid value at 'include_tabs_content' (TYPE_BOOL), \"yes\""},
      // Paths.
      {"no method has the path", request("GET", "/v1/documents/d1/bogus"), 404, ""},
      {"no method of that verb", request("DELETE", "/v1/documents/d1"), 404, ""},
      {"a literal segment wins over a variable", request("GET", "/drive/v3/files/generateIds?count=2"), 0, ""},
      {"a chat resource", request("GET", "/v1/spaces/A/messages/m1"), 0, ""},
      {"a chat attachment download spans segments", request("GET", "/v1/media/spaces/A/messages/m1/attachments/a1?alt=media"), 0, ""},
      {"a media upload is not JSON", request("POST", "/upload/drive/v3/files?uploadType=media", "\x01\x02", "image/png"), 0, ""},
      {"not an API path", request("POST", "/token", "grant_type=x", "application/x-www-form-urlencoded"), 0, ""},
      // Field masks: a partial response's selection against the method's response.
      {"a listing's selection", request("GET", "/drive/v3/files?fields=nextPageToken%2Cfiles(id%2Cname%2CshortcutDetails(targetId))"), 0, ""},
      {"a selection with spaces, paths and stars",
       request("GET", "/drive/v3/files/f1?fields=id%2C%20permissions(id%2C%20role)%2CcapabilitiesZ"), 400,
       "Invalid field selection capabilitiesZ"},
      {"a selection of every member", request("GET", "/drive/v3/files?fields=*"), 0, ""},
      {"a selection below every member", request("GET", "/drive/v3/files?fields=files%2F*%2Cfiles%2Fcapabilities%2FcanEdit"), 0, ""},
      {"a selection through a member of any value", request("GET", "/drive/v3/files/f1?fields=appProperties%2Fmine"), 0, ""},
      {"an unknown member in a sub-selection", request("GET", "/drive/v3/files?fields=files(id%2Ctitle)"), 400,
       "Invalid field selection files(title)"},
      {"an unknown member two selections down",
       request("GET", "/drive/v3/files/f1/comments?fields=comments(id%2Creplies(action%2Cresolved))"), 400,
       "Invalid field selection comments(replies(resolved))"},
      {"an unknown member below a member", request("GET", "/drive/v3/files?fields=files%2Fowner"), 400,
       "Invalid field selection files/owner"},
      {"a member of the request in place of the response", request("GET", "/drive/v3/files?fields=q"), 400,
       "Invalid field selection q"},
      {"a member below a text", request("GET", "/drive/v3/files/f1?fields=name(first)"), 400,
       "Invalid field selection name(first)"},
      {"a selection that does not close", request("GET", "/drive/v3/files?fields=files(id"), 400,
       "Invalid field selection files(id"},
      {"a Sheets selection with dotted paths",
       request("GET", "/v4/spreadsheets/s1?fields=sheets.properties(sheetId%2Ctitle)%2CspreadsheetUrl"), 0, ""},
      {"a Calendar selection", request("GET", std::string(kEvents) + "?fields=items(id%2Cstart)%2Cbogus"), 400,
       "Invalid field selection bogus"},
      // Update masks against the message their description names as root.
      {"a Docs style mask",
       request("POST", kDocsBatch, docs_batch(R"({"updateTextStyle":{"textStyle":{"bold":true},"fields":"bold,foreground_color,weightedFontFamily.weight"}})")),
       0, ""},
      {"a Docs style mask naming no style member",
       request("POST", kDocsBatch, docs_batch(R"({"updateTextStyle":{"textStyle":{"bold":true},"fields":"bold,foo"}})")),
       400, "Invalid requests[0].updateTextStyle: Invalid field: foo"},
      {"a Docs style mask naming its root",
       request("POST", kDocsBatch,
               docs_batch(R"({"updateParagraphStyle":{"paragraphStyle":{"alignment":"START"},"fields":"paragraphStyle.alignment"}})")),
       400, "Invalid requests[0].updateParagraphStyle: Invalid field: paragraphStyle"},
      {"a Docs mask of every member",
       request("POST", kDocsBatch, docs_batch(R"({"updateDocumentStyle":{"documentStyle":{},"fields":"*"}})")), 0, ""},
      {"a Sheets cell mask",
       request("POST", "/v4/spreadsheets/s1:batchUpdate",
               R"({"requests":[{"repeatCell":{"cell":{},"fields":"userEnteredFormat.backgroundColor"}},)"
               R"({"repeatCell":{"cell":{},"fields":"userEnteredFormat.textFormat.bold,userEnteredFormat.textFormat.size"}}]})"),
       400, "Invalid requests[1].repeatCell: Invalid field: userEnteredFormat.textFormat.size"},
      {"a Sheets mask with sub-selections",
       request("POST", "/v4/spreadsheets/s1:batchUpdate",
               R"x({"requests":[{"repeatCell":{"cell":{},"fields":"userEnteredFormat(backgroundColor,textFormat(bold)),note"}}]})x"),
       0, ""},
      {"a Sheets sub-selection naming no member",
       request("POST", "/v4/spreadsheets/s1:batchUpdate",
               R"x({"requests":[{"repeatCell":{"cell":{},"fields":"userEnteredFormat(backgroundColour)"}}]})x"),
       400, "Invalid requests[0].repeatCell: Invalid field: userEnteredFormat(backgroundColour)"},
      {"a Sheets mask below a member path",
       request("POST", "/v4/spreadsheets/s1:batchUpdate",
               R"({"requests":[{"updateEmbeddedObjectPosition":{"objectId":1,"newPosition":{},"fields":"anchorCell,widthPixels"}},)"
               R"({"updateCells":{"fields":"userEnteredValue,note"}},{"updateSheetProperties":{"properties":{},"fields":"gridProperties.frozenRowCount"}}]})"),
       0, ""},
      {"a Slides mask at its root",
       request("POST", "/v1/presentations/p1:batchUpdate",
               R"({"requests":[{"updateShapeProperties":{"objectId":"s","shapeProperties":{},"fields":"outline.weight,shadow"}}]})"),
       0, ""},
      {"a Forms mask of an item",
       request("POST", "/v1/forms/f1:batchUpdate",
               R"({"requests":[{"updateItem":{"item":{},"location":{"index":0},"updateMask":"questionItem.question.required,index"}}]})"),
       400, "Invalid requests[0].updateItem: Invalid field: index"},
      {"People masks in the query",
       request("PATCH", "/v1/people/c1:updateContact?updatePersonFields=names%2CemailAddresses&personFields=names%2Cmetadata",
               R"({"etag":"e"})"),
       0, ""},
      {"a People mask naming no person member",
       request("GET", "/v1/people/c1?personFields=names%2Cemails"), 400, "Invalid personFields mask path: \"emails\""},
      {"People masks take no star", request("GET", "/v1/people/c1?personFields=*"), 400,
       "Invalid personFields mask path: \"*\""},
      {"a People group mask", request("GET", "/v1/contactGroups?groupFields=name%2CmemberCount%2Cmembers"), 400,
       "Invalid groupFields mask path: \"members\""},
      {"a People mask in the body",
       request("POST", "/v1/people:batchUpdateContacts",
               R"({"contacts":{"people/c1":{"etag":"e"}},"updateMask":"names,phoneNumbers","readMask":"names,nickname"})"),
       400, "Invalid readMask mask path: \"nickname\""},
      {"a Chat mask of the request's message",
       request("PATCH", "/v1/spaces/A/messages/m1?updateMask=text%2Ccards_v2", R"({"text":"x"})"), 0, ""},
      {"a Chat mask naming no message member",
       request("PATCH", "/v1/spaces/A/messages/m1?updateMask=body", R"({"text":"x"})"), 400,
       "Invalid updateMask mask path: \"body\""},
      // Days that the calendar does not have, wherever a value is a date or a timestamp.
      {"February 31 to 32 of an all-day event, refused once",
       request("POST", kEvents, R"({"start":{"date":"2026-02-31"},"end":{"date":"2026-02-32"}})"), 400, "Bad Request"},
      {"April 31 in a named zone",
       request("PUT", std::string(kEvents) + "/e1",
               R"({"start":{"dateTime":"2025-04-31T09:00:00","timeZone":"Europe/Zurich"},"end":{"dateTime":"2025-05-01T10:00:00Z"}})"),
       400, "Bad Request"},
      {"February 29 of leap years",
       request("POST", kEvents, R"({"start":{"date":"2024-02-29"},"end":{"dateTime":"2000-02-29T10:00:00Z"}})"), 0, ""},
      {"February 29 of a year that is no leap year",
       request("POST", kEvents, R"({"start":{"date":"2024-02-28"},"end":{"date":"1900-02-29"}})"), 400, "Bad Request"},
      {"month 13 in the query", request("GET", std::string(kEvents) + "?timeMin=2025-13-01T00%3A00%3A00Z"), 400, "Bad Request"},
      {"hour 24 in the query", request("GET", std::string(kEvents) + "?timeMax=2025-03-03T24%3A00%3A00Z"), 400, "Bad Request"},
      {"a free/busy interval from February 30",
       request("POST", "/calendar/v3/freeBusy", R"({"timeMin":"2026-02-30T00:00:00Z","timeMax":"2026-03-04T00:00:00Z"})"),
       400, "Bad Request"},
      {"a Drive timestamp on April 31",
       request("POST", "/drive/v3/files/f1/permissions", R"({"role":"reader","type":"user","expirationTime":"2026-04-31T00:00:00Z"})"),
       400, "Invalid value at 'expiration_time' (type.googleapis.com/google.protobuf.Timestamp), \"2026-04-31T00:00:00Z\""},
      {"a Chat timestamp on February 29 of no leap year",
       request("POST", "/v1/spaces/A/messages", R"({"text":"x","createTime":"2025-02-29T09:00:00Z"})"), 400,
       "Invalid value at 'create_time' (type.googleapis.com/google.protobuf.Timestamp), \"2025-02-29T09:00:00Z\""},
      {"a due on February 31", request("POST", kTasks, R"({"title":"t","due":"2026-02-31T00:00:00.000Z"})"), 400,
       "Invalid value for: Invalid format: \"2026-02-31T00:00:00.000Z\" is malformed"},
      // Rules the methods' descriptions state.
      {"a weighted font family without its family",
       request("POST", kDocsBatch, docs_batch(R"({"updateTextStyle":{"textStyle":{"weightedFontFamily":{"weight":700}},"fields":"weightedFontFamily"}})")),
       400,
       "Invalid requests[0].updateTextStyle: weighted_font_family#font_family must be set with a non-empty value when "
       "weighted_font_family is set."},
      {"a weighted font family with its family",
       request("POST", kDocsBatch,
               docs_batch(R"({"updateTextStyle":{"textStyle":{"weightedFontFamily":{"fontFamily":"Lato","weight":700}},"fields":"weightedFontFamily"}})")),
       0, ""},
      {"column properties unset",
       request("POST", kDocsBatch, docs_batch(R"({"updateSectionStyle":{"sectionStyle":{"columnProperties":[]},"fields":"marginLeft,columnProperties"}})")),
       400,
       "Invalid requests[0].updateSectionStyle: column_properties cannot be unset; setting a concrete value is required."},
      {"column properties set",
       request("POST", kDocsBatch, docs_batch(R"({"updateSectionStyle":{"sectionStyle":{"columnProperties":[{}]},"fields":"columnProperties"}})")),
       0, ""},
      {"column properties outside the mask",
       request("POST", kDocsBatch, docs_batch(R"({"updateSectionStyle":{"sectionStyle":{"marginLeft":{"magnitude":1,"unit":"PT"}},"fields":"marginLeft"}})")),
       0, ""},
      {"an all-day out-of-office event",
       request("POST", kEvents, R"({"eventType":"outOfOffice","start":{"date":"2025-03-03"},"end":{"date":"2025-03-04"}})"), 400,
       "An out of office event cannot be an all-day event."},
      {"an all-day focus-time event",
       request("PATCH", std::string(kEvents) + "/e1", R"({"eventType":"focusTime","start":{"date":"2025-03-03"}})"), 400,
       "A focus time event cannot be an all-day event."},
      {"an all-day default event",
       request("POST", kEvents, R"({"start":{"date":"2025-03-03"},"end":{"date":"2025-03-04"}})"), 0, ""},
      {"a time without an offset or a zone",
       request("POST", kEvents, R"({"start":{"dateTime":"2025-03-03T09:00:00"},"end":{"dateTime":"2025-03-03T10:00:00Z"}})"), 400,
       "Missing time zone definition for start time."},
      {"an end without an offset or a zone",
       request("PUT", std::string(kEvents) + "/e1",
               R"({"start":{"dateTime":"2025-03-03T09:00:00-05:00"},"end":{"dateTime":"2025-03-03T10:00:00"}})"),
       400, "Missing time zone definition for end time."},
      {"a time in a named zone",
       request("POST", kEvents,
               R"({"eventType":"focusTime","start":{"dateTime":"2025-03-03T09:00:00","timeZone":"Europe/Zurich"},)"
               R"("end":{"dateTime":"2025-03-03T10:00:00+01:00"}})"),
       0, ""},
      {"a date-only due", request("POST", kTasks, R"({"title":"t","due":"2025-03-01"})"), 400,
       "Invalid value for: Invalid format: \"2025-03-01\" is too short"},
      {"a due that is no time", request("PATCH", std::string(kTasks) + "/t1", R"({"due":"tomorrow at noon"})"), 400,
       "Invalid value for: Invalid format: \"tomorrow at noon\" is malformed"},
      {"an RFC 3339 due", request("POST", kTasks, R"({"title":"t","due":"2025-03-01T00:00:00.000Z"})"), 0, ""},
  };
  // SCOPED_TRACE tags every failure inside this iteration with the row's what, since all the rows
  // share one test body.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto refusal = google_contract_refusal(c.request);
    if (c.status == 0) {
      // The refusal's body is streamed into the failure message so the unexpected text is visible.
      // It is only shown when the expectation fails.
      EXPECT_FALSE(refusal.has_value()) << (refusal ? refusal->body : "");
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below dereference refusal. A row that wrongly
    // passes therefore ends the whole test, and later rows go unchecked.
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->status, c.status);
    // Only 400 bodies are parsed for error.message; 404 rows are judged on status alone.
    if (c.status == 400) {
      EXPECT_EQ(json::parse(refusal->body)["error"]["message"].get<std::string>(), c.message);
    }
  }
}

// Checks the full JSON shape of one enum refusal: code 400, the message, status INVALID_ARGUMENT,
// and one BadRequest detail. That detail's single field violation repeats the snake_case field
// path and the same message. It then checks that an unknown Gmail path is refused with status
// NOT_FOUND.
TEST(GoogleContract, RefusalsHaveGooglesShape) {
  const auto refusal = google_contract_refusal(
      request("POST", kDocsBatch, docs_batch(R"({"updateParagraphStyle":{"paragraphStyle":{"direction":"rtl"},"fields":"direction"}})")));
  ASSERT_TRUE(refusal.has_value());
  const std::string message =
      "Invalid value at 'requests[0].update_paragraph_style.paragraph_style.direction' (TYPE_ENUM), \"rtl\"";
  // Comparing parsed JSON rather than text ignores member order and spacing. In the braces,
  // details is an array of one object and fieldViolations an array of one violation.
  EXPECT_EQ(json::parse(refusal->body),
            (json{{"error",
                   {{"code", 400},
                    {"message", message},
                    {"status", "INVALID_ARGUMENT"},
                    {"details",
                     {{{"@type", "type.googleapis.com/google.rpc.BadRequest"},
                       {"fieldViolations",
                        {{{"field", "requests[0].update_paragraph_style.paragraph_style.direction"},
                          {"description", message}}}}}}}}}}));

  // No method has this Gmail path, so only the status word of the refusal is checked here.
  const auto missing = google_contract_refusal(request("GET", "/gmail/v1/users/me/bogus"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(json::parse(missing->body)["error"]["status"], "NOT_FOUND");
}

// Wraps metadata as the first, JSON part of a multipart/related body delimited by boundary b1. It
// is followed by a plain-text part "hello" and the closing "--b1--". The boundary must match the
// one the callers name in their Content-Type.
std::string multipart(const std::string& metadata) {
  return "--b1\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + metadata +
         "\r\n--b1\r\nContent-Type: text/plain\r\n\r\nhello\r\n--b1--";
}

// The check reaches inside a multipart upload. The same Drive metadata is taken with name alone,
// and refused once it adds "title", which the check reports as an unknown name.
TEST(GoogleContract, TheJsonPartOfAMultipartUploadIsChecked) {
  const std::string path = "/upload/drive/v3/files?uploadType=multipart";
  // EXPECT_FALSE on the returned optional holds when no refusal came back.
  EXPECT_FALSE(google_contract_refusal(request("POST", path, multipart(R"({"name":"a.txt"})"), "multipart/related; boundary=b1")));
  const auto refusal =
      google_contract_refusal(request("POST", path, multipart(R"({"name":"a.txt","title":"x"})"), "multipart/related; boundary=b1"));
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(json::parse(refusal->body)["error"]["message"],
            "Invalid JSON payload received. Unknown name \"title\": Cannot find field.");
}

// The status of a request the test sends to `google`.
int send(const FakeGoogle& google, std::string method, const std::string& path, std::string body = {}) {
  // Sends for real through vexa::http::Client to the fake's base URL. Statuses seen here therefore
  // come from the running fake, not from a direct call to the check.
  const vexa::http::Client client;
  vexa::http::Request r;
  r.method = std::move(method);
  r.url = google.base_url() + path;
  r.body = std::move(body);
  r.headers = {{"Content-Type", "application/json"}};
  auto answer = client.send(r);
  // A send that yields no answer maps to -1, which no expected status equals, so a transport
  // failure shows up as a mismatch rather than a crash.
  return answer ? answer->status : -1;
}

// The fake answers before any scripted route, and only while its checks are on; paths that are no
// Google API's (the token endpoint, the credential service) are served as scripted.
TEST(GoogleContract, TheFakeRefusesBeforeItsRoutesUnlessTurnedOff) {
  // Both refusals this test provokes are declared up front; otherwise each would fail the test, as
  // FailTheTestUnlessDeclared shows. One declaration is matched by its message, the other by
  // method and path.
  FakeGoogle google;
  google.expect_contract_refusal("Unknown name \"bogus\"");
  google.expect_contract_refusal("GET /drive/v3/files/f1/bogus");
  // Routes are scripted for both requests that get refused. A 400 or 404 can then only come from
  // the contract check, never from a missing route.
  google.on("POST", "/drive/v3/files", Reply::json(200, R"({"id":"f1"})"));
  google.on("GET", "/drive/v3/files/f1/bogus", Reply::json(200, "{}"));
  google.on("POST", "/credentials/store", Reply::json(200, R"({"ok":true})"));
  // The bogus member draws the 400 before the scripted 200 route is reached.
  EXPECT_EQ(send(google, "POST", "/drive/v3/files", R"({"bogus":1})"), 400);
  // The answer is 404 although a route is scripted, because the check finds no Drive method with
  // this path.
  EXPECT_EQ(send(google, "GET", "/drive/v3/files/f1/bogus"), 404);
  // Neither of these is a Google API path, so they pass the check. /token answers 200 even though
  // this test scripts no route for it.
  EXPECT_EQ(send(google, "POST", "/credentials/store", R"({"credential_id":"x"})"), 200);
  EXPECT_EQ(send(google, "POST", "/token", "grant_type=refresh_token"), 200);
  EXPECT_EQ(send(google, "POST", "/drive/v3/files", R"({"name":"a"})"), 200);

  // With the checks off, both requests refused earlier reach their scripted routes.
  google.check_contract(false);
  EXPECT_EQ(send(google, "POST", "/drive/v3/files", R"({"bogus":1})"), 200);
  EXPECT_EQ(send(google, "GET", "/drive/v3/files/f1/bogus"), 200);
  // Seven sends in all: five with checks on and two after. The two refused requests are counted
  // among them.
  EXPECT_EQ(google.requests().size(), 7u) << "refused requests are recorded too";
  // Still two: refusals from before check_contract(false) remain recorded, and the two later sends
  // add none.
  EXPECT_EQ(google.contract_refusals().size(), 2u) << "nothing is refused, so nothing recorded, while the checks are off";
}

// A recorded refusal keeps the method, the path, the status and the bare message text. The
// declaration "PATCH /tasks/v1/" matches on method and leading path, so the message need not be
// known in advance.
TEST(ContractRefusals, AreRecordedWithTheirRequestAndText) {
  FakeGoogle google;
  google.expect_contract_refusal("PATCH /tasks/v1/");
  // "soon" is no RFC 3339 time, so it draws the same "malformed" wording as "tomorrow at noon" in
  // the table.
  EXPECT_EQ(send(google, "PATCH", std::string(kTasks) + "/t1", R"({"due":"soon"})"), 400);
  const auto refusals = google.contract_refusals();
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].method, "PATCH");
  // The recorded path is the request path as sent; this request has no query.
  EXPECT_EQ(refusals[0].path, std::string(kTasks) + "/t1");
  EXPECT_EQ(refusals[0].status, 400);
  EXPECT_EQ(refusals[0].message, "Invalid value for: Invalid format: \"soon\" is malformed");
}

// Each of these helpers owns its FakeGoogle. Any failure the fake reports about its refusals,
// whenever it raises it, therefore falls inside the helper's call for EXPECT_NONFATAL_FAILURE to
// catch. The returned status is discarded, since only that failure matters.
void refused_without_declaring() {
  FakeGoogle google;
  (void)send(google, "POST", "/drive/v3/files", R"({"bogus":1})");
}

// Declares a refusal that the valid request below never triggers, so the unmet declaration is what
// fails.
void declared_but_not_refused() {
  FakeGoogle google;
  google.expect_contract_refusal("Unknown name");
  (void)send(google, "POST", "/drive/v3/files", R"({"name":"a"})");
}

// The declared page_size refusal does occur, but it does not cover the 404 for the bogus path.
// That second, undeclared refusal is the one failure expected.
void declared_another_refusal() {
  FakeGoogle google;
  google.expect_contract_refusal("Invalid value at 'page_size'");
  (void)send(google, "GET", "/drive/v3/files?pageSize=ten");
  (void)send(google, "GET", "/drive/v3/files/f1/bogus");
}

// A refusal the test did not declare fails it, and so does a declared refusal that never came.
TEST(ContractRefusals, FailTheTestUnlessDeclared) {
  // EXPECT_NONFATAL_FAILURE passes only if the statement produces exactly one nonfatal failure
  // whose message contains the given text. The text here is method, path, status and the full
  // refusal message.
  EXPECT_NONFATAL_FAILURE(refused_without_declaring(),
                          "the fake Google refused POST /drive/v3/files on contract grounds (400): Invalid JSON "
                          "payload received. Unknown name \"bogus\": Cannot find field.");
  // The unmet declaration's failure quotes the declared text back.
  EXPECT_NONFATAL_FAILURE(declared_but_not_refused(),
                          "the fake Google refused no request on contract grounds matching \"Unknown name\"");
  // Only the undeclared 404 may fail. If the declared page_size refusal also raised a failure, the
  // count of exactly one would not hold.
  EXPECT_NONFATAL_FAILURE(declared_another_refusal(), "refused GET /drive/v3/files/f1/bogus on contract grounds (404)");
}

}  // namespace
}  // namespace vexa::fake
