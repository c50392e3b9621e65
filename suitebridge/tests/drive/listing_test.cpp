// drive_search and drive_list_items: the query sent, one page with its token, and both summaries.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/drive.hpp"
#include "vexa/testing/log_capture.hpp"

namespace suitebridge::drive {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::drive;

// Tests drive_search and drive_list_items through GoogleFixture: each test registers replies on
// f.google, calls the tool, then checks the answer and the requests the fake recorded. Both tools
// send the same listing request to /drive/v3/files, which ends in kListingFields, so any change to
// the requested fields or the all-drives flags must change this constant and every target compared
// against it. Answers compared as text must match exactly, including the sorted keys and the
// two-space indentation of the pretty-printed JSON.
constexpr const char* kListingFields =
    "fields=nextPageToken%2Cfiles%28id%2Cname%2CmimeType%2Csize%2CmodifiedTime%2CwebViewLink%2CwebContentLink%2C"
    "parents%2Cshared%29&supportsAllDrives=true&includeItemsFromAllDrives=true";

constexpr const char* kSearchReply = R"({"nextPageToken":"tok","files":[
    {"id":"d1","name":"Budget","mimeType":"application/vnd.google-apps.spreadsheet",
     "modifiedTime":"2024-05-01T10:00:00Z","webViewLink":"https://docs.google.com/d1"},
    {"id":"x2"}]})";

// The second file has no members but its id, so the summary falls back to "[File]", "Untitled" and
// empty Modified and Link values, while the spreadsheet mimeType becomes "[Sheet]"; each entry in
// a search summary ends in a newline.
constexpr const char* kSearchAnswer = R"json({
  "files": [
    {
      "id": "d1",
      "mimeType": "application/vnd.google-apps.spreadsheet",
      "modifiedTime": "2024-05-01T10:00:00Z",
      "name": "Budget",
      "webViewLink": "https://docs.google.com/d1"
    },
    {
      "id": "x2"
    }
  ],
  "final_query": "fullText contains 'quarterly budget'",
  "nextPageToken": "tok",
  "query": "quarterly budget",
  "result_count": 2,
  "summary": "Found 2 files:\n\n1. [Sheet] Budget -- Modified: 2024-05-01T10:00:00Z\n   Link: https://docs.google.com/d1\n   ID: d1\n\n2. [File] Untitled -- Modified: \n   Link: \n   ID: x2\n"
})json";

TEST(Search, PlainWordsBecomeAFullTextSearch) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  f.google.on("GET", "/drive/v3/files", Reply::json(200, kSearchReply));
  auto answer = f.call("drive_search", {{"query", "quarterly budget"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kSearchAnswer);
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The plain words are wrapped as fullText contains '...'; in the target, spaces become + and
  // quotes %27. With no max_results given, pageSize is 10.
  EXPECT_EQ(seen[0].target, std::string("/drive/v3/files?q=fullText+contains+%27quarterly+budget%27&pageSize=10&") +
                                kListingFields);
  // The debug line logs the query as the caller gave it, not the final query, and it must appear
  // exactly once.
  EXPECT_EQ(log.count(R"(DEBUG suitebridge::drive: drive::search query="quarterly budget" max_results=10)"), 1)
      << log.text();
}

// Drive's query language is sent as it is; anything else is one quoted literal, a backslash doubled
// before a quote is escaped, so that no text can end the literal early.
TEST(Search, TheFinalQuerySentAndShown) {
  // Each pair is the caller's query and the final query sent as q. The trailing backslash of
  // "end\" is doubled, so the closing quote after it stays unescaped. The newline is kept raw
  // inside the literal.
  const std::pair<const char*, const char*> cases[] = {
      {"O'Brien notes", R"(fullText contains 'O\'Brien notes')"},
      {R"(C:\temp)", R"(fullText contains 'C:\\temp')"},
      {R"(name = 'a\'b')", R"(name = 'a\'b')"},  // query syntax: unchanged
      {R"(end\)", R"(fullText contains 'end\\')"},
      {"two\nlines", "fullText contains 'two\nlines'"},
      {"name contains 'plan' and trashed=false", "name contains 'plan' and trashed=false"},
      {"what contains sugar", "what contains sugar"},
  };
  for (const auto& [query, final_query] : cases) {
    GoogleFixture f;
    f.google.on("GET", "/drive/v3/files", Reply::json(200, R"({"files":[]})"));
    auto answer = f.call("drive_search", {{"query", query}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json()["final_query"], final_query);
    // The first decoded query pair of the request is q and must equal the final_query shown in the
    // answer, so what is shown is what Drive received.
    EXPECT_EQ(f.google.requests().at(0).query_pairs().at(0), (std::pair<std::string, std::string>("q", final_query)));
  }
}

// max_results 0 is sent as pageSize "0" rather than being replaced by the default. A reply with no
// files gives an empty list, a null token and the bare "Found 0 files:\n" heading.
TEST(Search, PageSizeTokensAndRepliesWithoutFiles) {
  GoogleFixture f;
  f.google.on("GET", "/drive/v3/files", Reply::json(200, "{}"));
  auto empty = f.call("drive_search", {{"query", "x"}, {"max_results", 0}});
  ASSERT_TRUE(empty.ok) << empty;
  EXPECT_EQ(empty.json(), json::parse(R"({"files":[],"final_query":"fullText contains 'x'","nextPageToken":null,
                                          "query":"x","result_count":0,"summary":"Found 0 files:\n"})"));
  EXPECT_EQ(f.google.requests().at(0).query_pairs().at(1).second, "0");

  // The second registration on the same route answers the next call. A files member that is not an
  // array is shown as [], while the token is passed through as it is, even as a number.
  f.google.on("GET", "/drive/v3/files", Reply::json(200, R"({"files":"odd","nextPageToken":7})"));
  auto odd = f.call("drive_search", {{"query", "x"}, {"max_results", 25}});
  ASSERT_TRUE(odd.ok) << odd;
  EXPECT_EQ(odd.json()["files"], json::array());
  EXPECT_EQ(odd.json()["nextPageToken"], 7);
  // The fixture is shared, so this call's request is at index 1; pageSize carries the given 25.
  EXPECT_EQ(f.google.requests().at(1).query_pairs().at(1).second, "25");
}

// "what contains sugar" is sent unquoted as query syntax, and Drive's 400 becomes a -32603 error
// that carries Drive's message and no data.
TEST(Search, DriveRefusingTheQueryIsTheCallsError) {
  GoogleFixture f;
  f.google.on("GET", "/drive/v3/files", fake::error_reply(400, "Invalid Value"));
  auto answer = f.call("drive_search", {{"query", "what contains sugar"}});
  EXPECT_EQ(answer.code, -32603) << answer;
  EXPECT_EQ(answer.message, "Google API error (400): Invalid Value");
  EXPECT_FALSE(answer.has_data);
}

constexpr const char* kRootReply = R"({"files":[
    {"id":"d2","name":"Archive","mimeType":"application/vnd.google-apps.folder","modifiedTime":"2024-01-01T00:00:00Z"},
    {"id":"f3","name":"notes.txt","mimeType":"text/plain"}]})";

// In a listing summary, a folder line has no Modified part, while other kinds show "Modified:"
// even when it is empty. Lines are joined without a trailing newline, and the root is named "My
// Drive (root)".
constexpr const char* kRootAnswer = R"json({
  "files": [
    {
      "id": "d2",
      "mimeType": "application/vnd.google-apps.folder",
      "modifiedTime": "2024-01-01T00:00:00Z",
      "name": "Archive"
    },
    {
      "id": "f3",
      "mimeType": "text/plain",
      "name": "notes.txt"
    }
  ],
  "folder_id": "root",
  "nextPageToken": null,
  "result_count": 2,
  "summary": "Contents of My Drive (root) (2 items):\n\n[Folder] Archive -- ID: d2\n[Text] notes.txt -- Modified:  -- ID: f3"
})json";

// Without a folder, and with "root", the root is listed without resolving it.
TEST(ListItems, TheRootNeedsNoResolution) {
  // Three argument forms all mean the root: no folder_id, "root" and null. Each makes exactly one
  // request, the listing, with the default pageSize of 20.
  for (const json& arguments : {json::object(), json{{"folder_id", "root"}}, json{{"folder_id", nullptr}}}) {
    GoogleFixture f;
    f.google.on("GET", "/drive/v3/files", Reply::json(200, kRootReply));
    auto answer = f.call("drive_list_items", arguments);
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.text, kRootAnswer);
    const auto seen = f.google.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, std::string("/drive/v3/files?q=%27root%27+in+parents+and+trashed%3Dfalse&pageSize=20&") +
                                  kListingFields);
  }
}

// The shortcut s1 resolves to folder d1. The answer's folder_id and summary name d1, not the
// shortcut, and the debug log also carries the resolved id.
TEST(ListItems, AShortcutToAFolderListsTheTarget) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  fake::serve_shortcut(f.google, "s1", "d1");
  fake::serve_folder(f.google, "d1");
  f.google.on("GET", "/drive/v3/files", Reply::json(200, R"({"files":[],"nextPageToken":"next"})"));
  auto answer = f.call("drive_list_items", {{"folder_id", "s1"}, {"max_results", 5}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json(), json::parse(R"({"files":[],"folder_id":"d1","nextPageToken":"next","result_count":0,
                                           "summary":"Contents of d1 (0 items):\n"})"));
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 4u);  // the shortcut, the folder twice (shortcut test, folder test), the listing
  // The fourth request is the listing itself. Its q names the resolved folder, and pageSize
  // carries max_results 5.
  EXPECT_EQ(seen[3].query_pairs().at(0).second, "'d1' in parents and trashed=false");
  EXPECT_EQ(seen[3].query_pairs().at(1).second, "5");
  EXPECT_EQ(log.count("DEBUG suitebridge::drive: drive::list_items folder_id=d1 max_results=5"), 1) << log.text();
}

// The folder id is a literal of the query: a quote in it cannot end the literal.
TEST(ListItems, AFolderIdIsQuotedInTheQuery) {
  GoogleFixture f;
  fake::serve_folder(f.google, R"(it's\)");
  f.google.on("GET", "/drive/v3/files", Reply::json(200, R"({"files":[]})"));
  auto answer = f.call("drive_list_items", {{"folder_id", R"(it's\)"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(f.google.requests().back().query_pairs().at(0).second, R"('it\'s\\' in parents and trashed=false)");
}

// Each case fails with -32603 before any listing. A resolved non-folder names both ids and its
// mimeType, a Drive 404 keeps Drive's text, and ".." is refused as a path segment.
TEST(ListItems, WhatIsNotAFolderIsNotListed) {
  GoogleFixture f;
  fake::serve_item(f.google, "doc", R"({"id":"doc","mimeType":"application/vnd.google-apps.document"})");
  f.google.on("GET", fake::file_path("gone"), fake::error_reply(404, "File not found: gone."));
  const std::pair<const char*, const char*> cases[] = {
      {"doc", "Resolved ID 'doc' (from 'doc') is not a folder; mimeType=application/vnd.google-apps.document"},
      {"gone", "Google API error (404): File not found: gone."},
      {"..", R"(invalid URL path segment "..")"},
  };
  for (const auto& [id, message] : cases) {
    auto answer = f.call("drive_list_items", {{"folder_id", id}});
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, message);
  }
  // No case reaches the listing endpoint, so none of the refusals sends a query.
  EXPECT_EQ(f.google.count("GET", "/drive/v3/files"), 0u);
}

}  // namespace
}  // namespace suitebridge::drive
