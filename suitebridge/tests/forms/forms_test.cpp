// The Forms tools against the fake Google, and each of them through the real program.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "forms/form.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "suitebridge/testing/served.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/drive.hpp"
#include "vexa/fake/google/forms.hpp"

namespace suitebridge::forms {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::forms;

// forms_create posts title and document_title under info and returns Google's reply plus a summary
// whose edit URL is built from formId.
TEST(CreateForm, PostsTheInfoAndAddsTheEditorLink) {
  GoogleFixture f;
  f.google.on("POST", "/v1/forms",
              Reply::json(200, R"({"formId":"F1","info":{"title":"Survey"},"responderUri":"https://r/F1"})"));
  auto answer = f.call("forms_create", {{"title", "Survey"}, {"document_title", "Survey 2025"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "formId": "F1",
  "info": {
    "title": "Survey"
  },
  "responderUri": "https://r/F1",
  "summary": "Created form 'Survey'\nID: F1\nURL: https://docs.google.com/forms/d/F1/edit"
})json");
  // The body's keys come out sorted, so documentTitle precedes title.
  EXPECT_EQ(f.google.requests()[0].body, R"({"info":{"documentTitle":"Survey 2025","title":"Survey"}})");

  f.google.on("POST", "/v1/forms", Reply::json(200, "{}"));
  // A null document_title is left out of the body, and a reply with no formId puts "unknown" into
  // both the ID and the URL.
  auto bare = f.call("forms_create", {{"title", "T"}, {"document_title", nullptr}});
  EXPECT_EQ(f.google.requests()[1].body, R"({"info":{"title":"T"}})");
  EXPECT_EQ(bare.json()["summary"], "Created form 'T'\nID: unknown\nURL: https://docs.google.com/forms/d/unknown/edit");
}

// The three items of a small survey, a question group, and items of every other kind.
constexpr const char* kSurvey = R"({
  "formId": "F1",
  "info": {"title": "Survey", "description": "About colours"},
  "items": [
    {"itemId": "i1", "title": "Colour", "description": "Pick one",
     "questionItem": {"question": {"questionId": "q1", "required": true,
       "choiceQuestion": {"type": "RADIO", "options": [{"value": "Red"}, {"value": "Blue", "image": {}}, {"value": ""}, {}, "Green"]}}}},
    {"itemId": "i2", "pageBreakItem": {}},
    {"itemId": 3, "description": "", "questionItem": {"question": {"dateQuestion": {}}}},
    {"title": "Grid", "questionGroupItem": {
       "questions": [{"questionId": "r1", "required": true, "rowQuestion": {"title": "Row 1"}}, {"rowQuestion": {}}],
       "grid": {"columns": {"type": "RADIO", "options": [{"value": "Good"}, {"value": ""}, {"value": "Bad"}]}}}},
    "odd"
  ]
})";

// Expected forms_get text for kSurvey, with RAW standing for the raw form. Only options whose
// value is a non-empty string survive, so Red and Blue remain and the empty value, {} and "Green"
// go. Untitled items become "Question N" with N the 1-based index. A missing itemId becomes null,
// and the non-object "odd" becomes UNKNOWN. Since info has no documentTitle or responderUri,
// document_title falls back to the title and responder_url is built as viewform. The summary
// writes "(required)" and options, while items_summary writes "(Required)".
constexpr const char* kSurveyAnswer = R"json({
  "description": "About colours",
  "document_title": "Survey",
  "edit_url": "https://docs.google.com/forms/d/F1/edit",
  "form_id": "F1",
  "items": [
    {
      "description": "Pick one",
      "index": 1,
      "itemId": "i1",
      "options": [
        {
          "value": "Red"
        },
        {
          "image": {},
          "value": "Blue"
        }
      ],
      "questionId": "q1",
      "required": true,
      "title": "Colour",
      "type": "RADIO"
    },
    {
      "index": 2,
      "itemId": "i2",
      "title": "Question 2",
      "type": "PAGE_BREAK"
    },
    {
      "index": 3,
      "itemId": 3,
      "required": false,
      "title": "Question 3",
      "type": "DATE"
    },
    {
      "grid": {
        "columns": [
          {
            "value": "Good"
          },
          {
            "value": "Bad"
          }
        ],
        "rows": [
          {
            "questionId": "r1",
            "required": true,
            "title": "Row 1"
          },
          {
            "required": false,
            "title": ""
          }
        ]
      },
      "index": 4,
      "itemId": null,
      "title": "Grid",
      "type": "GRID"
    },
    {
      "index": 5,
      "itemId": null,
      "title": "Question 5",
      "type": "UNKNOWN"
    }
  ],
  "items_count": 5,
  "items_summary": "  1. Colour [RADIO] (Required)\n  2. Question 2 [PAGE_BREAK]\n  3. Question 3 [DATE]\n  4. Grid [GRID]\n  5. Question 5 [UNKNOWN]",
  "raw": RAW,
  "responder_url": "https://docs.google.com/forms/d/F1/viewform",
  "summary": "Form: Survey (5 questions)\n1. [RADIO] Colour (required) -- Options: Red, Blue\n2. [PAGE_BREAK] Question 2\n3. [DATE] Question 3\n4. [GRID] Grid\n5. [UNKNOWN] Question 5",
  "title": "Survey"
})json";

TEST(GetForm, QuestionsAsItemObjectsAndSummaries) {
  GoogleFixture f;
  fake::serve_form(f.google, "F1", kSurvey);
  auto answer = f.call("forms_get", {{"form_id", "F1"}});
  ASSERT_TRUE(answer.ok) << answer;
  // The raw form is the reply as it came; the rest compared as text.
  std::string expected = kSurveyAnswer;
  // The raw form sits one level deep in the answer, so its 2-space dump needs two extra spaces on
  // every line after the first.
  std::string raw = json::parse(kSurvey).dump(2);
  // The search resumes at at + 3 to skip the newline and the two spaces just inserted; "{\n
  // \"formId\"" becomes "{\n    \"formId\"", and the closing brace gets two spaces too.
  for (std::size_t at = raw.find('\n'); at != std::string::npos; at = raw.find('\n', at + 3)) raw.insert(at + 1, "  ");
  // Replaces the three-character RAW placeholder with the indented raw form.
  expected.replace(expected.find("RAW"), 3, raw);
  EXPECT_EQ(answer.text, expected);
  EXPECT_EQ(f.google.requests()[0].target, "/v1/forms/F1");
}

TEST(GetForm, ItemTypesAndFallbacks) {
  // CHECKBOX passes through, but LIST or a missing type gives CHOICE. Only a boolean true
  // paragraph gives PARAGRAPH, so the string "true" stays TEXT. Scale wins over date when both are
  // present, and a null timeQuestion still counts as TIME. A questionItem with no question does
  // not stop textItem from giving TEXT_ITEM, and a non-object questionGroupItem is still GRID.
  const std::pair<const char*, const char*> kinds[] = {
      {R"({"questionItem":{"question":{"choiceQuestion":{"type":"CHECKBOX"}}}})", "CHECKBOX"},
      {R"({"questionItem":{"question":{"choiceQuestion":{"type":"LIST"}}}})", "CHOICE"},
      {R"({"questionItem":{"question":{"choiceQuestion":{}}}})", "CHOICE"},
      {R"({"questionItem":{"question":{"textQuestion":{"paragraph":true}}}})", "PARAGRAPH"},
      {R"({"questionItem":{"question":{"textQuestion":{"paragraph":"true"}}}})", "TEXT"},
      {R"({"questionItem":{"question":{"scaleQuestion":{},"dateQuestion":{}}}})", "SCALE"},
      {R"({"questionItem":{"question":{"timeQuestion":null}}})", "TIME"},
      {R"({"questionItem":{"question":{"fileUploadQuestion":{}}}})", "FILE_UPLOAD"},
      {R"({"questionItem":{"question":{"ratingQuestion":{}}}})", "RATING"},
      {R"({"questionItem":{"question":{"rowQuestion":{}}}})", "GRID_ROW"},
      {R"({"questionItem":{"question":{}}})", "QUESTION"},
      {R"({"questionItem":{},"textItem":{}})", "TEXT_ITEM"},
      {R"({"imageItem":{}})", "IMAGE"},
      {R"({"videoItem":{}})", "VIDEO"},
      {R"({"questionGroupItem":7})", "GRID"},
  };
  for (const auto& [item, type] : kinds) {
    GoogleFixture f;
    // Each kind gets a fresh fixture serving a one-item form.
    fake::serve_form(f.google, "F1", std::string(R"({"items":[)") + item + "]}");
    const json result = f.call("forms_get", {{"form_id", "F1"}}).json();
    EXPECT_EQ(result["items"][0]["type"], type) << item;
  }
  // A choice question with no valued option has an empty list and no options in its summary line; a
  // group whose grid is missing has no columns.
  GoogleFixture f;
  fake::serve_form(f.google, "F1", R"({"info":{"title":"T","documentTitle":5},"items":[
      {"title":"","questionItem":{"question":{"required":"yes","choiceQuestion":{"options":[{"value":""},"x"]}}}},
      {"questionGroupItem":{}}]})");
  const json result = f.call("forms_get", {{"form_id", "F1"}}).json();
  // "required":"yes" gives false, so only a boolean true counts. A present empty title stays empty
  // instead of becoming "Question 1", and its summary line ends in "] " with no options part.
  EXPECT_EQ(result["items"][0], json::parse(R"({"index":1,"itemId":null,"options":[],"required":false,"title":"","type":"CHOICE"})"));
  EXPECT_EQ(result["items"][1]["grid"], json::parse(R"({"columns":[],"rows":[]})"));
  EXPECT_EQ(result["summary"], "Form: T (2 questions)\n1. [CHOICE] \n2. [GRID] Question 2");
  // documentTitle 5 is not a string, so the title is used; the missing description becomes "No
  // Description".
  EXPECT_EQ(result["document_title"], "T");
  EXPECT_EQ(result["description"], "No Description");

  fake::serve_form(f.google, "F2", R"({"responderUri":"https://docs.google.com/forms/d/e/X/viewform"})");
  const json empty = f.call("forms_get", {{"form_id", "F2"}}).json();
  EXPECT_EQ(empty["title"], "No Title");
  EXPECT_EQ(empty["document_title"], "No Title");
  EXPECT_EQ(empty["items"], json::array());
  EXPECT_EQ(empty["items_count"], 0);
  EXPECT_EQ(empty["items_summary"], "");
  EXPECT_EQ(empty["summary"], "Form: No Title (0 questions)");
  // A responderUri in the reply is used as given instead of the built viewform URL.
  EXPECT_EQ(empty["responder_url"], "https://docs.google.com/forms/d/e/X/viewform");
}

TEST(ValuedOptions, WholeCopiesOfOptionsWithAValue) {
  // Whole option objects are kept, isOther included, when value is a non-empty string; a number
  // value, an empty value, bare strings and null are dropped. A non-array input yields an empty
  // array.
  EXPECT_EQ(valued_options(json::parse(R"([{"value":"a","isOther":true},{"value":""},{"value":3},"b",null,{"value":"c"}])")),
            json::parse(R"([{"isOther":true,"value":"a"},{"value":"c"}])"));
  EXPECT_EQ(valued_options(json::parse(R"({"value":"a"})")), json::array());
}

TEST(BatchUpdate, SendsTheRequestsAsGiven) {
  GoogleFixture f;
  f.google.on("POST", "/v1/forms/F1:batchUpdate", Reply::json(200, R"({"replies":[{},{}]})"));
  const json requests = json::parse(R"([{"updateFormInfo":{"info":{"title":"X"},"updateMask":"title"}},{"deleteItem":{"location":{"index":0}}}])");
  // The tool's body is exactly {"requests": requests}, with the list passed through unchanged.
  auto answer = f.call("forms_batch_update", {{"form_id", "F1"}, {"requests", requests}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json(), json::parse(R"({"replies":[{},{}],"summary":"Applied 2 update(s) to form 'F1'"})"));
  EXPECT_EQ(f.google.requests()[0].body, (json{{"requests", requests}}.dump()));
  // The handler still replies with two replies, yet the summary says 0, so the count comes from
  // the requests sent and not from the reply.
  auto none = f.call("forms_batch_update", {{"form_id", "F1"}, {"requests", json::array()}});
  EXPECT_EQ(none.json()["summary"], "Applied 0 update(s) to form 'F1'");
  EXPECT_EQ(f.google.requests()[1].body, R"({"requests":[]})");
}

TEST(Responses, ListAndGet) {
  GoogleFixture f;
  // The list summary takes the date part of lastSubmittedTime, else of createTime, so r1 shows
  // 2025-03-01 and r2 2025-02-02. The third has a numeric lastSubmittedTime and shows "unknown"
  // without falling back to createTime. The answers count is the number of members, and 0 when
  // absent.
  f.google.on("GET", "/v1/forms/F1/responses", Reply::json(200, R"({"nextPageToken":"n","responses":[
      {"responseId":"r1","lastSubmittedTime":"2025-03-01T10:00:00Z","createTime":"2025-01-01","answers":{"q1":{},"q2":{}}},
      {"responseId":"r2","createTime":"2025-02-02T00:00:00Z"},
      {"lastSubmittedTime":5,"createTime":"2025-02-03"}]})"));
  auto listed = f.call("forms_list_responses", {{"form_id", "F1"}});
  ASSERT_TRUE(listed.ok) << listed;
  EXPECT_EQ(listed.json()["summary"],
            "Responses (3):\n1. Submitted: 2025-03-01 -- 2 answers\n2. Submitted: 2025-02-02 -- 0 answers\n"
            "3. Submitted: unknown -- 0 answers");
  EXPECT_EQ(listed.json()["nextPageToken"], "n");

  // max_results is sent unchanged as pageSize, 500 and 0 included; the first call, without it,
  // sent 20.
  const std::pair<json, const char*> sizes[] = {{500, "500"}, {0, "0"}};
  for (const auto& [max_results, sent] : sizes) {
    ASSERT_TRUE(f.call("forms_list_responses", {{"form_id", "F1"}, {"max_results", max_results}}).ok);
    EXPECT_EQ(f.google.requests().back().target, std::string("/v1/forms/F1/responses?pageSize=") + sent);
  }
  EXPECT_EQ(f.google.requests()[0].target, "/v1/forms/F1/responses?pageSize=20");
  f.google.on("GET", "/v1/forms/F2/responses", Reply::json(200, "{}"));
  // A reply without responses gives the header alone, with nothing after the colon.
  EXPECT_EQ(f.call("forms_list_responses", {{"form_id", "F2"}}).json()["summary"], "Responses (0):");

  // The response id is percent-encoded into one segment, "r/1" as r%2F1. Unlike the list, this
  // summary shows the raw id and the full timestamp.
  f.google.on("GET", "/v1/forms/F1/responses/r%2F1",
              Reply::json(200, R"({"responseId":"r/1","lastSubmittedTime":"2025-03-01T10:00:00Z","answers":{"q1":{}}})"));
  auto got = f.call("forms_get_response", {{"form_id", "F1"}, {"response_id", "r/1"}});
  ASSERT_TRUE(got.ok) << got;
  EXPECT_EQ(got.text, R"json({
  "answers": {
    "q1": {}
  },
  "lastSubmittedTime": "2025-03-01T10:00:00Z",
  "responseId": "r/1",
  "summary": "Response 'r/1' -- Submitted: 2025-03-01T10:00:00Z -- 1 answers"
})json");
  // Without lastSubmittedTime the createTime is shown, and an empty answers array counts 0.
  f.google.on("GET", "/v1/forms/F1/responses/r2", Reply::json(200, R"({"createTime":"2025-02-02T00:00:00Z","answers":[]})"));
  EXPECT_EQ(f.call("forms_get_response", {{"form_id", "F1"}, {"response_id", "r2"}}).json()["summary"],
            "Response 'r2' -- Submitted: 2025-02-02T00:00:00Z -- 0 answers");
}

// Accepting responses lives in publishSettings.publishState beside isPublished, both required, with
// updateMask "publishState"; a form accepts responses only while published. Opening sends both true;
// closing keeps the form's current isPublished, read first.
TEST(PublishSettings, OpeningAndClosingAForm) {
  GoogleFixture f;
  f.google.on("POST", "/v1/forms/F1:setPublishSettings", Reply::json(200, R"({"formId":"F1"})"));
  auto opened = f.call("forms_set_publish_settings", {{"form_id", "F1"}, {"accepting_responses", true}});
  ASSERT_TRUE(opened.ok) << opened;
  EXPECT_EQ(opened.text, R"json({
  "formId": "F1",
  "summary": "Form 'F1' is now accepting responses"
})json");
  // Opening sends the POST alone, with no GET of the form first.
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].target, "/v1/forms/F1:setPublishSettings");
  EXPECT_EQ(f.google.requests()[0].body,
            R"({"publishSettings":{"publishState":{"isAcceptingResponses":true,"isPublished":true}},"updateMask":"publishState"})");

  // Closing copies the form's current isPublished, and a form without publishSettings is sent as
  // published.
  const std::pair<const char*, const char*> closing[] = {
      {R"({"publishSettings":{"publishState":{"isPublished":true,"isAcceptingResponses":true}}})", "true"},
      {R"({"publishSettings":{"publishState":{"isPublished":false,"isAcceptingResponses":false}}})", "false"},
      {R"({"formId":"F1"})", "true"},  // a legacy form has no publish settings and is always published
  };
  for (const auto& [form, published] : closing) {
    // Requests are cleared per case so `seen` holds only this call's GET and POST.
    f.google.clear_requests();
    fake::serve_form(f.google, "F1", form);
    auto closed = f.call("forms_set_publish_settings", {{"form_id", "F1"}, {"accepting_responses", false}});
    ASSERT_TRUE(closed.ok) << closed;
    EXPECT_EQ(closed.json()["summary"], "Form 'F1' is now not accepting responses");
    const auto seen = f.google.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method + " " + seen[0].target, "GET /v1/forms/F1");
    EXPECT_EQ(seen[1].body, std::string(R"({"publishSettings":{"publishState":{"isAcceptingResponses":false,"isPublished":)") +
                                published + R"(}},"updateMask":"publishState"})");
  }

  f.google.clear_requests();
  // When that first read fails, Google's error comes back as "Google API error (status): message"
  // and no POST follows, hence one request.
  f.google.on("GET", fake::form_path("F9"), vexa::fake::drive::error_reply(404, "Requested entity was not found."));
  auto missing = f.call("forms_set_publish_settings", {{"form_id", "F9"}, {"accepting_responses", false}});
  EXPECT_EQ(missing.message, "Google API error (404): Requested entity was not found.");
  EXPECT_EQ(f.google.requests().size(), 1u);
}

// Ids are percent-encoded so '/' and ':' stay inside one path segment, both in the API target and
// in the edit URL.
TEST(Forms, IdsStayOneSegmentAndBadOnesSendNothing) {
  GoogleFixture f;
  fake::serve_form(f.google, "a/b:c", R"({"info":{"title":"T"}})");
  auto odd = f.call("forms_get", {{"form_id", "a/b:c"}});
  ASSERT_TRUE(odd.ok) << odd;
  EXPECT_EQ(f.google.requests()[0].target, "/v1/forms/a%2Fb%3Ac");
  EXPECT_EQ(odd.json()["edit_url"], "https://docs.google.com/forms/d/a%2Fb%3Ac/edit");

  f.google.clear_requests();
  // "..", "." and "" are refused with a message quoting the id, for every tool and for both
  // publish directions, including closing, which would otherwise GET the form first.
  for (const char* id : {"..", ".", ""}) {
    const std::string message = std::string("invalid URL path segment \"") + id + "\"";
    EXPECT_EQ(f.call("forms_get", {{"form_id", id}}).message, message);
    EXPECT_EQ(f.call("forms_batch_update", {{"form_id", id}, {"requests", json::array()}}).message, message);
    EXPECT_EQ(f.call("forms_list_responses", {{"form_id", id}}).message, message);
    EXPECT_EQ(f.call("forms_get_response", {{"form_id", "F1"}, {"response_id", id}}).message, message);
    EXPECT_EQ(f.call("forms_set_publish_settings", {{"form_id", id}, {"accepting_responses", true}}).message, message);
    EXPECT_EQ(f.call("forms_set_publish_settings", {{"form_id", id}, {"accepting_responses", false}}).message, message);
  }
  // None of the refused calls reached the fake.
  EXPECT_TRUE(f.google.requests().empty());
}

TEST(FormsServed, EveryToolAnswersThroughTheProgram) {
  vexa::fake::FakeGoogle google;
  google.on("POST", "/v1/forms", Reply::json(200, R"({"formId":"F1"})"));
  fake::serve_form(google, "F1", R"({"info":{"title":"Survey"},"items":[{"title":"Name","questionItem":{"question":{"textQuestion":{}}}}]})");
  google.on("POST", "/v1/forms/F1:batchUpdate", Reply::json(200, "{}"));
  google.on("GET", "/v1/forms/F1/responses", Reply::json(200, R"({"responses":[{"createTime":"2025-01-01T00:00:00Z"}]})"));
  google.on("GET", "/v1/forms/F1/responses/r1", Reply::json(200, R"({"createTime":"2025-01-01T00:00:00Z"})"));
  google.on("POST", "/v1/forms/F1:setPublishSettings", Reply::json(200, "{}"));
  // ServedSuitebridge runs the real program against this fake, so each tool below goes through the
  // MCP path instead of the in-process fixture.
  suitebridge::testing::ServedSuitebridge served(google);

  // Each entry names a tool, its arguments, a result field and that field's expected value.
  // forms_get writes "(1 questions)", with the count put in unchanged.
  const suitebridge::testing::ExpectedAnswer calls[] = {
      {"forms_create", {{"title", "Survey"}},
       "summary", "Created form 'Survey'\nID: F1\nURL: https://docs.google.com/forms/d/F1/edit"},
      {"forms_get", {{"form_id", "F1"}}, "summary", "Form: Survey (1 questions)\n1. [TEXT] Name"},
      {"forms_batch_update", {{"form_id", "F1"}, {"requests", json::array({json::object()})}},
       "summary", "Applied 1 update(s) to form 'F1'"},
      {"forms_list_responses", {{"form_id", "F1"}}, "summary", "Responses (1):\n1. Submitted: 2025-01-01 -- 0 answers"},
      {"forms_get_response", {{"form_id", "F1"}, {"response_id", "r1"}},
       "summary", "Response 'r1' -- Submitted: 2025-01-01T00:00:00Z -- 0 answers"},
      {"forms_set_publish_settings", {{"form_id", "F1"}, {"accepting_responses", false}},
       "summary", "Form 'F1' is now not accepting responses"},
  };
  // ASSERT_NO_FATAL_FAILURE ends the test if expect_answers hit a fatal assertion inside the
  // helper.
  ASSERT_NO_FATAL_FAILURE(suitebridge::testing::expect_answers(served, calls));
  // The last request is the closing POST; F1 has no publishSettings, so isPublished is sent as
  // true.
  EXPECT_EQ(google.requests().back().body,
            R"({"publishSettings":{"publishState":{"isAcceptingResponses":false,"isPublished":true}},"updateMask":"publishState"})");
}

}  // namespace
}  // namespace suitebridge::forms
