// Every Apps Script tool through the real program over pipes, against one fake Google.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/served.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/apps_script.hpp"

namespace suitebridge::apps_script {
namespace {

using nlohmann::json;
using vexa::fake::Reply;
namespace fake = vexa::fake::apps_script;

// One fake Google gets a reply per route and the real program runs against it. The test then
// checks each tool's chosen answer field, the escaping of a calendar id in trigger code, and two
// refusals whose request counts are checked.
TEST(AppsScriptServed, EveryToolAnswersThroughTheProgram) {
  vexa::fake::FakeGoogle google;
  // This Drive listing backs script_list_projects; it has no modified time, which is why the
  // expected summary ends "Modified: " with nothing after it.
  google.on("GET", "/drive/v3/files", Reply::json(200, R"({"files":[{"id":"s1","name":"Mailer"}]})"));
  google.on("POST", "/v1/projects", Reply::json(200, R"({"scriptId":"s1"})"));
  // Project s1 has one SERVER_JS file named Code, which the get_project and get_content summaries
  // show as Code.gs.
  fake::serve_project(google, "s1", R"({"scriptId":"s1","title":"Mailer"})",
                      R"({"files":[{"name":"Code","type":"SERVER_JS","source":"function f() {}"}]})");
  google.on("PUT", "/v1/projects/s1/content", Reply::json(200, "{}"));
  // s1 is served as a script-typed Drive file and d1 as a folder. The delete of s1 at the end of
  // the table succeeds, while the delete of d1 below is refused before any Drive DELETE is sent.
  fake::serve_drive_file(google, "s1", fake::kScriptType);
  fake::serve_drive_file(google, "d1", "application/vnd.google-apps.folder");
  // The run reply is finished (done true) with result 42, which the summary reports as "Result:
  // 42".
  google.on("POST", fake::run_path("s1"), Reply::json(200, R"({"done":true,"response":{"result":42}})"));
  google.on("GET", "/v1/projects/s1/versions", Reply::json(200, R"({"versions":[{"versionNumber":1}]})"));
  google.on("GET", "/v1/projects/s1/versions/1", Reply::json(200, R"({"versionNumber":1})"));
  // Version number 2 is served only here, yet it appears in both the create_version summary and
  // the deployment create summary, "(version 2)".
  google.on("POST", "/v1/projects/s1/versions", Reply::json(200, R"({"versionNumber":2})"));
  google.on("GET", "/v1/projects/s1/deployments", Reply::json(200, R"({"deployments":[]})"));
  google.on("POST", "/v1/projects/s1/deployments", Reply::json(200, R"({"deploymentId":"AKd"})"));
  google.on("PUT", "/v1/projects/s1/deployments/AKd", Reply::json(200, "{}"));
  // The DELETE answers 204 with no body, and the delete action still reports status "deleted".
  google.on("DELETE", "/v1/projects/s1/deployments/AKd", Reply::empty(204));
  // One empty process object is enough for a count of 1 in the summary.
  google.on("GET", "/v1/processes", Reply::json(200, R"({"processes":[{}]})"));
  google.on("GET", "/v1/projects/s1/metrics", Reply::json(200, "{}"));
  // Routes can still be added after this point, as the s2 run route below is.
  suitebridge::testing::ServedSuitebridge served(google);

  // Each entry gives a tool, its arguments, the answer field to read and its exact expected text.
  // Empty parts such as "()" and "(created: )" come from fields the fake replies leave out.
  const suitebridge::testing::ExpectedAnswer calls[] = {
      {"script_list_projects", json::object(), "summary", "Script Projects (1):\n1. Mailer -- Modified: \n   ID: s1"},
      {"script_create_project", {{"title", "Mailer"}}, "edit_url", "https://script.google.com/d/s1/edit"},
      {"script_get_project", {{"script_id", "s1"}}, "summary", "Project: Mailer (1 files)\nCreator: Unknown -- Modified: Unknown\n  - Code.gs"},
      {"script_get_content", {{"script_id", "s1"}}, "summary", "Project content (1 files):\n\n--- Code.gs ---\nfunction f() {}"},
      {"script_update_content", {{"script_id", "s1"}, {"files", json::array()}}, "summary", "Updated 0 file(s) in project 's1': "},
      {"script_run_function", {{"script_id", "s1"}, {"function", "f"}}, "summary", "Executed 'f' -- Result: 42"},
      {"script_list_versions", {{"script_id", "s1"}}, "summary", "Versions (1):\n  v1 ()"},
      {"script_get_version", {{"script_id", "s1"}, {"version_number", 1}}, "summary", "Version 1 (created: )"},
      {"script_create_version", {{"script_id", "s1"}}, "summary", "Created version 2 of project 's1'"},
      {"script_list_deployments", {{"script_id", "s1"}}, "summary", "Deployments (0):"},
      {"script_manage_deployment", {{"script_id", "s1"}, {"action", "create"}}, "summary", "Created deployment 'AKd' (version 2)"},
      {"script_manage_deployment", {{"script_id", "s1"}, {"action", "update"}, {"deployment_id", "AKd"}}, "status", "updated"},
      {"script_manage_deployment", {{"script_id", "s1"}, {"action", "delete"}, {"deployment_id", "AKd"}}, "status", "deleted"},
      {"script_list_processes", json::object(), "summary", "Script processes (1):"},
      {"script_get_metrics", {{"script_id", "s1"}}, "summary", "Metrics for script 's1' (daily granularity)"},
      {"script_delete_project", {{"script_id", "s1"}}, "summary", "Deleted script project 's1'"},
  };
  // The test stops here if expect_answers reported a fatal failure for any entry.
  ASSERT_NO_FATAL_FAILURE(suitebridge::testing::expect_answers(served, calls));

  // This calendar id holds a single quote and a line-comment marker. The check below expects the
  // quote written as \' so the whole id stays inside the JavaScript string literal.
  auto code = served.call("script_generate_trigger_code",
                          {{"trigger_type", "calendar"}, {"function_name", "sync"}, {"config", {{"calendar_id", "x');evil();//"}}}});
  ASSERT_TRUE(code.ok) << code;
  EXPECT_NE(code.text.find("    .forUserCalendar('x\\');evil();//')\n"), std::string::npos) << code.text;

  // The mended refusals: a folder is not deleted, and a run is sent once.
  const std::size_t before = google.requests().size();
  // d1 is a folder, so the delete is refused with -32603 and no DELETE request for it reaches the
  // fake.
  auto folder = served.call("script_delete_project", {{"script_id", "d1"}});
  EXPECT_EQ(folder.code, -32603) << folder;
  EXPECT_EQ(google.count("DELETE", "/drive/v3/files/d1"), 0u);
  // With a dropped reply the s2 run gets no answer. The count of 1 below shows the program does
  // not send the run a second time.
  google.on("POST", fake::run_path("s2"), Reply::dropped());
  EXPECT_EQ(served.call("script_run_function", {{"script_id", "s2"}, {"function", "f"}}).code, -32603);
  EXPECT_EQ(google.count("POST", fake::run_path("s2")), 1u);
  // Exactly two requests were made since the mark: the single s2 run, and one for the d1 refusal
  // that was not a DELETE.
  EXPECT_EQ(google.requests().size(), before + 2);
}

// The words a model writes for a file's type, through the real program: Apps Script (its contract held by
// the fake) receives its own values; another word is refused before anything is sent.
TEST(AppsScriptServed, FileTypeWordsReachAppsScriptAsItsValues) {
  vexa::fake::FakeGoogle google;
  // Only the content PUT is routed, and each accepted call's body is read back from the fake's
  // last recorded request.
  google.on("PUT", "/v1/projects/s1/content", Reply::json(200, "{}"));
  suitebridge::testing::ServedSuitebridge served(google);
  // Each pair maps a word a caller may write to the value Apps Script must receive. "Html" and
  // "JavaScript" show that case is ignored.
  const std::pair<const char*, const char*> words[] = {
      {"server_js", "SERVER_JS"}, {"JavaScript", "SERVER_JS"}, {"gs", "SERVER_JS"}, {"Html", "HTML"}, {"json", "JSON"}};
  for (const auto& [word, value] : words) {
    const json file = {{"name", "Code"}, {"type", word}, {"source", "function f() {}"}};
    auto answer = served.call("script_update_content", {{"script_id", "s1"}, {"files", {file}}});
    ASSERT_TRUE(answer.ok) << word << ": " << answer;
    json expected = file;
    expected["type"] = value;
    // The whole PUT body is compared, so only the type may change; name and source pass through
    // exactly as sent.
    EXPECT_EQ(json::parse(google.requests().back().body), (json{{"files", {expected}}})) << word;
  }
  // The request count before the refused call, to prove that the refusal sends nothing.
  const std::size_t sent = google.requests().size();
  auto refused = served.call("script_update_content",
                             {{"script_id", "s1"}, {"files", {{{"name", "Code"}, {"type", "typescript"}}}}});
  // The message lists the three accepted values and then the extra words also accepted for them.
  EXPECT_EQ(refused.message,
            R"(file type "typescript" is not accepted: use SERVER_JS, HTML or JSON (or js, javascript, gs, htm))");
  EXPECT_EQ(google.requests().size(), sent);
}

}  // namespace
}  // namespace suitebridge::apps_script
