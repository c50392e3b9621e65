// Apps Script projects: the Drive listing of script files, creating, reading, rewriting, deleting and
// running a project, against the fake Google.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/apps_script.hpp"
#include "vexa/fake/google/drive.hpp"

namespace suitebridge::apps_script {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::apps_script;

// The exact percent-encoded query that a default listing sends: script files not in the trash, a
// page of ten, the named fields, and newest modification first.
constexpr const char* kListingQuery =
    "?q=mimeType%3D%27application%2Fvnd.google-apps.script%27+and+trashed%3Dfalse&pageSize=10"
    "&fields=nextPageToken%2Cfiles%28id%2Cname%2CcreatedTime%2CmodifiedTime%29&orderBy=modifiedTime+desc";

TEST(ListProjects, DriveListingOfScriptFilesWithASummary) {
  GoogleFixture f;
  // Three entries exercise the summary's fallbacks: a full entry, one without a name, and one
  // whose name is a number and whose id and modified time are missing.
  f.google.on("GET", "/drive/v3/files", Reply::json(200, R"({"nextPageToken":"t2","files":[
      {"id":"s1","name":"Mailer","modifiedTime":"2025-03-01T10:00:00.000Z"},
      {"id":"s2","modifiedTime":"2025-02-01"},
      {"name":7}]})"));
  auto answer = f.call("script_list_projects", json::object());
  ASSERT_TRUE(answer.ok) << answer;
  // The reply comes back with its members intact plus "summary", with keys printed sorted. The
  // first file's full timestamp shows only its date part, a non-string name counts as
  // "(untitled)", and a missing time or id shows as empty text.
  EXPECT_EQ(answer.text, R"json({
  "files": [
    {
      "id": "s1",
      "modifiedTime": "2025-03-01T10:00:00.000Z",
      "name": "Mailer"
    },
    {
      "id": "s2",
      "modifiedTime": "2025-02-01"
    },
    {
      "name": 7
    }
  ],
  "nextPageToken": "t2",
  "summary": "Script Projects (3):\n1. Mailer -- Modified: 2025-03-01\n   ID: s1\n2. (untitled) -- Modified: 2025-02-01\n   ID: s2\n3. (untitled) -- Modified: \n   ID: "
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  // Empty arguments give the default page size of ten, which appears in the fixed query.
  EXPECT_EQ(f.google.requests()[0].target, std::string("/drive/v3/files") + kListingQuery);

  // A reply without files lists none and is otherwise returned as it came.
  f.google.on("GET", "/drive/v3/files", Reply::json(200, R"({"kind":"drive#fileList"})"));
  auto empty = f.call("script_list_projects", json::object());
  // The count reads zero, and the unrelated kind member passes through untouched.
  EXPECT_EQ(empty.json(), json::parse(R"({"kind":"drive#fileList","summary":"Script Projects (0):"})"));
}

TEST(ListProjects, PageSizeIsOneToAHundred) {
  // max_results is clamped to 1..100 before it becomes pageSize: 0 is raised to 1, while 250 and
  // the largest uint32 are lowered to 100.
  const std::pair<json, const char*> cases[] = {{0, "1"}, {1, "1"}, {100, "100"}, {250, "100"}, {4294967295u, "100"}};
  for (const auto& [max_results, sent] : cases) {
    GoogleFixture f;
    f.google.on("GET", "/drive/v3/files", Reply::json(200, "{}"));
    ASSERT_TRUE(f.call("script_list_projects", {{"max_results", max_results}}).ok);
    // query_pairs()[1] is pageSize because q comes first in the query.
    EXPECT_EQ(f.google.requests()[0].query_pairs()[1], (std::pair<std::string, std::string>{"pageSize", sent}));
  }
}

TEST(CreateProject, PostsTheTitleAndAnswersWithTheEditorLink) {
  GoogleFixture f;
  f.google.on("POST", "/v1/projects", Reply::json(200, R"({"scriptId":"abc-1","title":"Mailer"})"));
  // parent_id is sent as parentId, and the body's keys come out sorted, so parentId precedes
  // title.
  auto answer = f.call("script_create_project", {{"title", "Mailer"}, {"parent_id", "sheet9"}});
  ASSERT_TRUE(answer.ok) << answer;
  // The editor link is built from the returned scriptId, and the whole reply is kept under "raw".
  EXPECT_EQ(answer.text, R"json({
  "edit_url": "https://script.google.com/d/abc-1/edit",
  "raw": {
    "scriptId": "abc-1",
    "title": "Mailer"
  },
  "script_id": "abc-1",
  "summary": "Created project 'Mailer'\nID: abc-1\nURL: https://script.google.com/d/abc-1/edit",
  "title": "Mailer"
})json");
  EXPECT_EQ(f.google.requests()[0].body, R"({"parentId":"sheet9","title":"Mailer"})");

  // Without parent_id the body holds the title alone; a reply without scriptId gives "unknown".
  f.google.on("POST", "/v1/projects", Reply::json(200, "{}"));
  auto bare = f.call("script_create_project", {{"title", "T"}, {"parent_id", nullptr}});
  ASSERT_TRUE(bare.ok) << bare;
  EXPECT_EQ(f.google.requests()[1].body, R"({"title":"T"})");
  EXPECT_EQ(bare.json()["edit_url"], "https://script.google.com/d/unknown/edit");
  EXPECT_EQ(bare.json()["script_id"], "unknown");
}

TEST(GetProject, ProjectAndContentWithFilePreviews) {
  GoogleFixture f;
  const std::string long_source(199, 'x');
  // 199 ASCII bytes then "é": byte 200 falls inside the character, so the cut keeps 199 bytes.
  const json content = {{"files",
                         {{{"name", "Code"}, {"type", "SERVER_JS"}, {"source", std::string(200, 'a')}},
                          {{"name", "appsscript"}, {"type", "JSON"}, {"source", std::string(201, 'b')}},
                          {{"name", "page"}, {"type", "server_js"}, {"source", long_source + "\u00e9"}},
                          7}}};
  fake::serve_project(f.google, "s1",
                      R"({"scriptId":"s1","title":"Mailer","creator":{"email":"ann@example.com"},)"
                      R"("createTime":"2025-01-01T00:00:00Z","updateTime":"2025-03-01T10:00:00Z"})",
                      content.dump());
  auto answer = f.call("script_get_project", {{"script_id", "s1"}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  // The summary counts all four entries and names each one by type. Only the exact word SERVER_JS
  // gets ".gs", so lower-case server_js, JSON and the non-object entry all get ".html".
  EXPECT_EQ(result["summary"],
            "Project: Mailer (4 files)\nCreator: ann@example.com -- Modified: 2025-03-01T10:00:00Z\n"
            "  - Code.gs\n  - appsscript.html\n  - page.html\n  - Untitled.html");
  // Previews keep up to 200 bytes: 200 'a' stay whole, and 201 'b' are cut to 200 plus "...". The
  // non-object entry becomes Untitled with type Unknown and an empty preview.
  EXPECT_EQ(result["files"], json::parse(R"([
      {"name":"Code","type":"SERVER_JS","source_preview":")" + std::string(200, 'a') + R"("},
      {"name":"appsscript","type":"JSON","source_preview":")" + std::string(200, 'b') + R"(..."},
      {"name":"page","type":"server_js","source_preview":")" + long_source + R"(..."},
      {"name":"Untitled","type":"Unknown","source_preview":""}])"));
  // The content reply is returned as it came, with the non-object entry included.
  EXPECT_EQ(result["content"], content);
  EXPECT_EQ(result["metadata"]["title"], "Mailer");
  for (const char* member : {"title", "script_id", "creator", "create_time", "update_time"}) {
    EXPECT_TRUE(result[member].is_string()) << member;
  }
  EXPECT_EQ(result["create_time"], "2025-01-01T00:00:00Z");
  const auto seen = f.google.requests();
  // Exactly two requests are made, metadata first and content second.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/v1/projects/s1");
  EXPECT_EQ(seen[1].target, "/v1/projects/s1/content");
}

TEST(GetProject, FallbacksAndAFailingFirstRequest) {
  GoogleFixture f;
  // The creator is a plain string rather than an object, so it falls back to Unknown. A content
  // reply that is an array yields no files but is still echoed under content.
  fake::serve_project(f.google, "s1", R"({"creator":"ann"})", "[]");
  auto bare = f.call("script_get_project", {{"script_id", "s1"}});
  ASSERT_TRUE(bare.ok) << bare;
  EXPECT_EQ(bare.json(), json::parse(R"({"content":[],"create_time":"Unknown","creator":"Unknown","files":[],
      "metadata":{"creator":"ann"},"script_id":"Unknown","summary":"Project: Untitled (0 files)\nCreator: Unknown -- Modified: Unknown",
      "title":"Untitled","update_time":"Unknown"})"));

  f.google.clear_requests();
  f.google.on("GET", fake::project_path("gone"), vexa::fake::drive::error_reply(404, "Requested entity was not found."));
  auto missing = f.call("script_get_project", {{"script_id", "gone"}});
  // -32603 is the JSON-RPC internal error code, and the Google status and message are carried in
  // the text.
  EXPECT_EQ(missing.code, -32603) << missing;
  EXPECT_EQ(missing.message, "Google API error (404): Requested entity was not found.");
  EXPECT_EQ(f.google.requests().size(), 1u);  // the content is not asked for
}

TEST(GetContent, SummaryWithAPreviewOfEachFile) {
  GoogleFixture f;
  // Here the preview limit is 500 bytes, not the 200 of script_get_project, and the nameless third
  // file has no source.
  const json content = {{"scriptId", "s1"},
                        {"files",
                         {{{"name", "Code"}, {"type", "SERVER_JS"}, {"source", std::string(500, 'a')}},
                          {{"name", "Page"}, {"type", "HTML"}, {"source", std::string(501, 'b')}},
                          {{"type", "JSON"}}}}};
  f.google.on("GET", "/v1/projects/s1/content", Reply::json(200, content.dump()));
  auto answer = f.call("script_get_content", {{"script_id", "s1"}});
  ASSERT_TRUE(answer.ok) << answer;
  json expected = content;
  // Each file gets a header, its preview and a blank line. A nameless file is headed
  // "unknown.html", in lower case unlike the Untitled of script_get_project, and a missing source
  // leaves an empty line.
  expected["summary"] = "Project content (3 files):\n\n--- Code.gs ---\n" + std::string(500, 'a') +
                        "\n\n--- Page.html ---\n" + std::string(500, 'b') + "...\n\n--- unknown.html ---\n";
  EXPECT_EQ(answer.json(), expected);

  // A reply without files still counts zero, and the summary member it already holds is replaced.
  f.google.on("GET", "/v1/projects/s2/content", Reply::json(200, R"({"summary":"old"})"));
  EXPECT_EQ(f.call("script_get_content", {{"script_id", "s2"}}).text, R"json({
  "summary": "Project content (0 files):"
})json");
}

TEST(UpdateContent, PutsTheFilesAsGivenAndNamesThem) {
  GoogleFixture f;
  f.google.on("PUT", "/v1/projects/s1/content", Reply::json(200, R"({"scriptId":"s1"})"));
  // The second file has only a type, so it is counted but not named in the summary.
  const json files = json::parse(R"([{"name":"Code","type":"SERVER_JS","source":"function f() {}"},{"type":"JSON"}])");
  auto answer = f.call("script_update_content", {{"script_id", "s1"}, {"files", files}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "scriptId": "s1",
  "summary": "Updated 2 file(s) in project 's1': Code"
})json");
  // The files go out exactly as given, wrapped in a files member.
  EXPECT_EQ(f.google.requests()[0].body, (json{{"files", files}}.dump()));

  auto none = f.call("script_update_content", {{"script_id", "s1"}, {"files", json::array()}});
  EXPECT_EQ(none.json()["summary"], "Updated 0 file(s) in project 's1': ");
  EXPECT_EQ(f.google.requests()[1].body, R"({"files":[]})");
}

// The words an assistant writes for a file's type reach Apps Script as its own values; any other word
// (or a type that is not a text) is refused before anything is sent.
TEST(UpdateContent, FileTypeWords) {
  // Matching ignores letter case and accepts the listed aliases; "Server JS", written with a
  // space, is accepted as SERVER_JS.
  const std::pair<const char*, const char*> words[] = {
      {"server_js", "SERVER_JS"}, {"Server JS", "SERVER_JS"}, {"js", "SERVER_JS"}, {"JavaScript", "SERVER_JS"},
      {"gs", "SERVER_JS"},        {"html", "HTML"},           {"HTM", "HTML"},     {"json", "JSON"},
  };
  for (const auto& [word, value] : words) {
    SCOPED_TRACE(word);
    GoogleFixture f;
    f.google.on("PUT", "/v1/projects/s1/content", Reply::json(200, "{}"));
    // The second file has no type and is sent unchanged; only the first file's type word is
    // rewritten.
    const json files = {{{"name", "Code"}, {"type", word}, {"source", ""}}, {{"name", "plain"}}};
    ASSERT_TRUE(f.call("script_update_content", {{"script_id", "s1"}, {"files", files}}).ok);
    json expected = files;
    expected[0]["type"] = value;
    EXPECT_EQ(f.google.requests().at(0).body, (json{{"files", expected}}.dump()));
  }

  constexpr const char* kAccepted = " is not accepted: use SERVER_JS, HTML or JSON (or js, javascript, gs, htm)";
  const std::string python = std::string(R"(file type "python")") + kAccepted;
  const std::string unspecified = std::string(R"(file type "ENUM_TYPE_UNSPECIFIED")") + kAccepted;
  const std::string number = std::string(R"(file type "1")") + kAccepted;
  // One bad file refuses the whole call, even when a good one comes before it, and a numeric type
  // is quoted as its text in the message.
  const suitebridge::testing::ExpectedRefusal refusals[] = {
      {{{"script_id", "s1"}, {"files", {{{"name", "a"}, {"type", "html"}}, {{"name", "b"}, {"type", "python"}}}}},
       python.c_str()},
      {{{"script_id", "s1"}, {"files", {{{"type", "ENUM_TYPE_UNSPECIFIED"}}}}}, unspecified.c_str()},
      {{{"script_id", "s1"}, {"files", {{{"type", 1}}}}}, number.c_str()},
  };
  GoogleFixture f;
  suitebridge::testing::expect_refusals(f, "script_update_content", refusals);
  // None of the three refusals sends a request, and all three run on one fixture.
  EXPECT_TRUE(f.google.requests().empty());
}

// Drive deletes any file by id, a folder with all it holds, for good: only a file of the Apps Script
// type is deleted, and anything else is refused after one look at its type.
TEST(DeleteProject, DeletesOnlyAnAppsScriptProject) {
  GoogleFixture f;
  fake::serve_drive_file(f.google, "s1", fake::kScriptType);
  auto answer = f.call("script_delete_project", {{"script_id", "s1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "script_id": "s1",
  "status": "deleted",
  "summary": "Deleted script project 's1'"
})json");
  auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 2u);
  // The type is read with fields=mimeType before the DELETE is sent.
  EXPECT_EQ(seen[0].method + " " + seen[0].target, "GET /drive/v3/files/s1?fields=mimeType");
  EXPECT_EQ(seen[1].method + " " + seen[1].target, "DELETE /drive/v3/files/s1");

  const std::pair<const char*, const char*> refused[] = {
      {"folder1", "application/vnd.google-apps.folder"},
      {"sheet1", "application/vnd.google-apps.spreadsheet"},
  };
  for (const auto& [id, type] : refused) {
    f.google.clear_requests();
    fake::serve_drive_file(f.google, id, type);
    auto refusal = f.call("script_delete_project", {{"script_id", id}});
    EXPECT_EQ(refusal.code, -32603) << refusal;
    // Each refusal names the id and the type it found, and only the single GET is recorded.
    EXPECT_EQ(refusal.message, std::string("'") + id + "' is not an Apps Script project (its type is " + type +
                                   "); nothing was deleted. Use script_list_projects to find the project's ID.");
    seen = f.google.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
  }

  f.google.clear_requests();
  // A Drive item with no mimeType is refused as being of unknown type.
  vexa::fake::drive::serve_item(f.google, "odd", "{}");
  EXPECT_EQ(f.call("script_delete_project", {{"script_id", "odd"}}).message,
            "'odd' is not an Apps Script project (its type is unknown); nothing was deleted. "
            "Use script_list_projects to find the project's ID.");
  f.google.on("GET", vexa::fake::drive::file_path("gone"), vexa::fake::drive::error_reply(404, "File not found: gone."));
  // A failing type lookup reports the Google error itself instead of a refusal.
  EXPECT_EQ(f.call("script_delete_project", {{"script_id", "gone"}}).message, "Google API error (404): File not found: gone.");
  // The item without a type never reached a DELETE.
  EXPECT_EQ(f.google.count("DELETE", vexa::fake::drive::file_path("odd")), 0u);
}

TEST(RunFunction, SuccessWithTheResultAndAPreview) {
  GoogleFixture f;
  // The result is taken from response.result, and the "@type" beside it stays only in raw.
  f.google.on("POST", fake::run_path("s1"),
              Reply::json(200, R"({"done":true,"response":{"@type":"x","result":{"sent":3}}})"));
  auto answer = f.call("script_run_function", {{"script_id", "s1"}, {"function", "send"}, {"parameters", {1, "a"}}});
  ASSERT_TRUE(answer.ok) << answer;
  // The summary shows the result as compact JSON text.
  EXPECT_EQ(answer.text, R"json({
  "function": "send",
  "raw": {
    "done": true,
    "response": {
      "@type": "x",
      "result": {
        "sent": 3
      }
    }
  },
  "result": {
    "sent": 3
  },
  "status": "success",
  "summary": "Executed 'send' -- Result: {\"sent\":3}"
})json");
  EXPECT_EQ(f.google.requests()[0].target, "/v1/scripts/s1:run");
  // dev_mode defaults to false, parameters are sent as given, and the body's keys are sorted.
  EXPECT_EQ(f.google.requests()[0].body, R"({"devMode":false,"function":"send","parameters":[1,"a"]})");
}

TEST(RunFunction, ResultsErrorsAndBodies) {
  struct Case {
    const char* reply;
    const char* expected;
  };
  const std::string long_text(150, 'x');
  // A missing response and a null result both give result null. An error member of any kind, even
  // null, makes the status error; its message is used only when the error is an object, and the
  // whole member is kept under details.
  const Case cases[] = {
      {R"({"done":true})",
       R"({"function":"f","raw":{"done":true},"result":null,"status":"success","summary":"Executed 'f' -- Result: null"})"},
      {R"({"done":true,"response":{"result":null}})",
       R"({"function":"f","raw":{"done":true,"response":{"result":null}},"result":null,"status":"success","summary":"Executed 'f' -- Result: null"})"},
      {R"({"done":true,"response":{"result":"ok"}})",
       R"({"function":"f","raw":{"done":true,"response":{"result":"ok"}},"result":"ok","status":"success","summary":"Executed 'f' -- Result: \"ok\""})"},
      {R"({"done":true,"error":{"code":3,"message":"ScriptError","details":[{"errorMessage":"boom"}]}})",
       R"({"details":{"code":3,"details":[{"errorMessage":"boom"}],"message":"ScriptError"},"error":"ScriptError","function":"f","status":"error","summary":"Executed 'f' -- Error: ScriptError"})"},
      {R"({"error":"bad"})",
       R"({"details":"bad","error":"Unknown error","function":"f","status":"error","summary":"Executed 'f' -- Error: Unknown error"})"},
      {R"({"error":null})",
       R"({"details":null,"error":"Unknown error","function":"f","status":"error","summary":"Executed 'f' -- Error: Unknown error"})"},
  };
  for (const auto& c : cases) {
    GoogleFixture f;
    f.google.on("POST", fake::run_path("s1"), Reply::json(200, c.reply));
    auto answer = f.call("script_run_function", {{"script_id", "s1"}, {"function", "f"}, {"dev_mode", true}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json(), json::parse(c.expected)) << c.reply;
    // Empty parameters are not sent.
    EXPECT_EQ(f.google.requests()[0].body, R"({"devMode":true,"function":"f"})");
  }

  // 150 characters of text: the first 100 bytes of its JSON text, opening quote included, and "...".
  GoogleFixture f;
  f.google.on("POST", fake::run_path("s1"), Reply::json(200, json{{"response", {{"result", long_text}}}}.dump()));
  auto answer = f.call("script_run_function", {{"script_id", "s1"}, {"function", "f"}});
  // Dumped as JSON, the 150 'x' take 152 bytes with their quotes; the first 100 bytes are the
  // opening quote and 99 'x'.
  EXPECT_EQ(answer.json()["summary"], "Executed 'f' -- Result: \"" + std::string(99, 'x') + "...");
}

// A run that may have reached Google is never sent again, whatever became of its answer; ids cannot
// change the address.
TEST(RunFunction, SentOnceAndIdsStayOneSegment) {
  // A dropped connection and a 503 both fail as an internal error after exactly one POST, so a run
  // is never retried.
  for (const Reply& reply : {Reply::dropped(), Reply::json(503, R"({"error":{"code":503,"message":"Unavailable"}})")}) {
    GoogleFixture f;
    f.google.on("POST", fake::run_path("s1"), reply);
    auto answer = f.call("script_run_function", {{"script_id", "s1"}, {"function", "f"}});
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(f.google.count("POST", fake::run_path("s1")), 1u);
  }

  GoogleFixture f;
  f.google.on("POST", fake::run_path("a/b:run?x"), Reply::json(200, "{}"));
  ASSERT_TRUE(f.call("script_run_function", {{"script_id", "a/b:run?x"}, {"function", "f"}}).ok);
  // The slash, colon and question mark are percent-encoded, so the id stays one segment before
  // ":run" is appended.
  EXPECT_EQ(f.google.requests()[0].target, "/v1/scripts/a%2Fb%3Arun%3Fx:run");
}

TEST(Projects, IdsThatCannotBeASegmentSendNothing) {
  GoogleFixture f;
  // ".", ".." and the empty id cannot be a path segment, and every tool that puts the id in a path
  // refuses them with the same message.
  for (const char* id : {"..", ".", ""}) {
    for (const char* tool : {"script_get_project", "script_get_content", "script_delete_project"}) {
      auto refused = f.call(tool, {{"script_id", id}});
      EXPECT_EQ(refused.code, -32603) << tool << ": " << refused;
      EXPECT_EQ(refused.message, std::string("invalid URL path segment \"") + id + "\"");
    }
    auto run = f.call("script_run_function", {{"script_id", id}, {"function", "f"}});
    EXPECT_EQ(run.message, std::string("invalid URL path segment \"") + id + "\"");
    auto update = f.call("script_update_content", {{"script_id", id}, {"files", json::array()}});
    EXPECT_EQ(update.message, std::string("invalid URL path segment \"") + id + "\"");
  }
  // Fifteen refusals run on one fixture, and none of them sent a request.
  EXPECT_TRUE(f.google.requests().empty());
}

}  // namespace
}  // namespace suitebridge::apps_script
