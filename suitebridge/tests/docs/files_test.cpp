// docs_create, docs_search and docs_list_in_folder: the requests, the Drive queries (quoted as Drive
// reads them) and the summaries.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/docs.hpp"
#include "vexa/fake/google/docs_editing.hpp"
#include "vexa/fake/google/errors.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::docs;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// An empty new document's body starts at index 1 and its total length is 2, as both the message
// and the summary state.
constexpr const char* kEmptyCreation = R"json({
  "document_id": "new-doc",
  "link": "https://docs.google.com/document/d/new-doc/edit",
  "message": "Created Google Doc 'Plan' (ID: new-doc). Document is empty (body starts at index 1, total length 2).",
  "summary": "Created document 'Plan'\nID: new-doc\nLink: https://docs.google.com/document/d/new-doc/edit\nDocument is empty (body starts at index 1, total length 2).",
  "title": "Plan"
})json";

// Content that is null, an empty string, or absent all skips the insert, so only the create
// request is sent. 'absent' is the loop's marker for leaving the key out.
TEST(CreateDocument, WithoutContentOneRequest) {
  for (const json& content : {json(), json(""), json("absent")}) {
    GoogleFixture f;
    fake::serve_creation(f.google, "new-doc");
    json arguments = {{"title", "Plan"}};
    if (content != "absent") arguments["content"] = content;
    auto answer = f.call("docs_create", arguments);
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.text, kEmptyCreation);
    const auto sent = f.google.requests();
    ASSERT_EQ(sent.size(), 1u) << content;
    EXPECT_EQ(sent[0].target, "/v1/documents");
    // The create body is compared as exact compact text holding only the title.
    EXPECT_EQ(sent[0].body, R"({"title":"Plan"})");
  }
}

// Content goes in a second request at index 1. The count is in characters: 'Grüße' is 5
// characters, though ü and ß take two UTF-8 bytes each, 7 bytes in all. The quotes in the title go
// into the message unescaped.
TEST(CreateDocument, InitialContentGoesToTheStartOfTheBody) {
  GoogleFixture f;
  fake::serve_creation(f.google, "new-doc");
  vexa::fake::docs_editing::serve_batch_update(f.google, "new-doc");
  auto answer = f.call("docs_create", {{"title", "Gr\u00fc\u00dfe 'x'"}, {"content", "Gr\u00fc\u00dfe"}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  EXPECT_EQ(result["message"], "Created Google Doc 'Gr\u00fc\u00dfe 'x'' (ID: new-doc). Initial content: 5 characters inserted.");
  EXPECT_EQ(result["summary"],
            "Created document 'Gr\u00fc\u00dfe 'x''\nID: new-doc\nLink: https://docs.google.com/document/d/new-doc/edit\n"
            "Initial content: 5 characters inserted.");
  const auto sent = f.google.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].target, "/v1/documents/new-doc:batchUpdate");
  EXPECT_EQ(json::parse(sent[1].body),
            json::parse(R"({"requests": [{"insertText": {"location": {"index": 1}, "text": "Gr\u00fc\u00dfe"}}]})"));
}

// Both routes are set on every fixture. A refused create stops after one request, and a documentId
// that is not a string (here 5) also stops before the insert. A failed insert follows a successful
// create, giving two requests.
TEST(CreateDocument, Failures) {
  struct Case {
    Reply created;
    Reply inserted;
    const char* message;
    std::size_t requests;
  };
  const Case cases[] = {
      {vexa::fake::google_error(403, "Forbidden"), Reply::json(200, "{}"), "Failed to create document", 1},
      {Reply::json(200, R"({"documentId": 5, "title": "Plan"})"), Reply::json(200, "{}"), "No documentId in response", 1},
      {Reply::json(200, R"({"documentId": "n1"})"), vexa::fake::google_error(500, "Internal error"),
       "Failed to insert initial content", 2},
  };
  for (const Case& c : cases) {
    GoogleFixture f;
    f.google.on("POST", "/v1/documents", c.created);
    f.google.on("POST", "/v1/documents/n1:batchUpdate", c.inserted);
    auto answer = f.call("docs_create", {{"title", "Plan"}, {"content", "text"}});
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.code, -32603);
    EXPECT_EQ(answer.message, c.message);
    EXPECT_EQ(f.google.requests().size(), c.requests) << c.message;
  }
}

// a1 has every field, b2 has only an id and a bare year, and 7 is not an object at all.
constexpr const char* kFiles = R"([
  {"id": "a1", "name": "O'Brien notes", "createdTime": "2024-04-01T00:00:00.000Z",
   "modifiedTime": "2024-05-01T10:20:30.000Z", "webViewLink": "https://docs.google.com/document/d/a1/edit"},
  {"id": "b2", "modifiedTime": "2024"},
  7])";

// Missing names read as Untitled. The summary date is the first ten characters of modifiedTime, so
// '2024-05-01T10:20:30.000Z' shows as 2024-05-01 while '2024' is kept whole. Records keep only the
// fields the file has.
constexpr const char* kSearchAnswer = R"json({
  "files": [
    {
      "createdTime": "2024-04-01T00:00:00.000Z",
      "id": "a1",
      "modifiedTime": "2024-05-01T10:20:30.000Z",
      "name": "O'Brien notes",
      "webViewLink": "https://docs.google.com/document/d/a1/edit"
    },
    {
      "id": "b2",
      "modifiedTime": "2024"
    }
  ],
  "query": "O'Brien \\ notes",
  "results_count": 2,
  "summary": "Search results for 'O'Brien \\ notes' (2 documents):\n1. O'Brien notes -- Modified: 2024-05-01\n   ID: a1\n2. Untitled -- Modified: 2024\n   ID: b2"
})json";

TEST(SearchDocuments, TheQueryIsOneDriveLiteral) {
  GoogleFixture f;
  fake::serve_listing(f.google, kFiles);
  auto answer = f.call("docs_search", {{"query", "O'Brien \\ notes"}, {"max_results", 2}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kSearchAnswer);
  const auto sent = f.google.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/drive/v3/files");
  // Inside the single-quoted Drive literal, each apostrophe gets a backslash before it and each
  // backslash is doubled. max_results becomes pageSize, and items from shared drives are included.
  const Pairs expected = {
      {"q", "name contains 'O\\'Brien \\\\ notes' and mimeType='application/vnd.google-apps.document' and trashed=false"},
      {"pageSize", "2"},
      {"fields", "files(id,name,createdTime,modifiedTime,webViewLink)"},
      {"supportsAllDrives", "true"},
      {"includeItemsFromAllDrives", "true"}};
  EXPECT_EQ(sent[0].query_pairs(), expected);
}

// A files value that is not an array reads as no results. Without max_results the page size is 10,
// which is the second pair.
TEST(SearchDocuments, NoMatchAndTheDefaultPageSize) {
  GoogleFixture f;
  f.google.on("GET", "/drive/v3/files", Reply::json(200, R"({"files": "odd"})"));
  auto answer = f.call("docs_search", {{"query", "nothing"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "files": [],
  "query": "nothing",
  "results_count": 0,
  "summary": "Search results for 'nothing' (0 documents):"
})json");
  EXPECT_EQ(f.google.requests()[0].query_pairs()[1], (std::pair<std::string, std::string>{"pageSize", "10"}));
}

// The folder id is escaped the same way inside the 'in parents' clause, while the answer and
// summary show it raw. The default page size is 20, and the fields mask omits createdTime. The
// non-object 7 still counts, as a third entry named Untitled with an empty date and id.
TEST(ListInFolder, TheFolderIdIsQuotedAsADriveLiteral) {
  GoogleFixture f;
  fake::serve_listing(f.google, kFiles);
  auto answer = f.call("docs_list_in_folder", {{"folder_id", "f'1\\"}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  EXPECT_EQ(result["folder_id"], "f'1\\");
  EXPECT_EQ(result["results_count"], 3);
  EXPECT_EQ(result["summary"],
            "Documents in folder 'f'1\\' (3 found):\n1. O'Brien notes -- Modified: 2024-05-01\n   ID: a1\n"
            "2. Untitled -- Modified: 2024\n   ID: b2\n3. Untitled -- Modified: \n   ID: ");
  const Pairs expected = {
      {"q", "'f\\'1\\\\' in parents and mimeType='application/vnd.google-apps.document' and trashed=false"},
      {"pageSize", "20"},
      {"fields", "files(id,name,modifiedTime,webViewLink)"},
      {"supportsAllDrives", "true"},
      {"includeItemsFromAllDrives", "true"}};
  EXPECT_EQ(f.google.requests()[0].query_pairs(), expected);
}

// Drive's error text is not shown; each listing tool has its own failure message.
TEST(ListingFailures, ShowOnlyTheToolsText) {
  GoogleFixture f;
  f.google.on("GET", "/drive/v3/files", vexa::fake::google_error(400, "Invalid Value"));
  auto answer = f.call("docs_search", {{"query", "x"}});
  EXPECT_EQ(answer.message, "Failed to search for documents");
  answer = f.call("docs_list_in_folder", {{"folder_id", "x"}});
  EXPECT_EQ(answer.message, "Failed to list documents in folder");
}

}  // namespace
}  // namespace suitebridge::docs
