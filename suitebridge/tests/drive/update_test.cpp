// drive_update_file and drive_import_to_doc.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "uploads.hpp"
#include "vexa/fake/google/drive.hpp"
#include "vexa/testing/log_capture.hpp"

namespace suitebridge::drive {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::drive;

// Shared query tail for both the metadata PATCH and the upload PATCH: the same returned fields
// plus supportsAllDrives.
constexpr const char* kFileFields =
    "fields=id,name,mimeType,size,modifiedTime,webViewLink,webContentLink,parents,shared&supportsAllDrives=true";

// Builds the expected multipart body: a JSON metadata part, then a content part with the given
// type, each introduced by "--" + boundary and CRLF. The body closes with "--" + boundary + "--"
// and no trailing CRLF. For b "X", metadata "{}", type "text/plain" and empty content the result
// is "--X\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{}\r\n--X\r\nContent-Type:
// text/plain\r\n\r\n\r\n--X--".
std::string upload_body(const std::string& b, const std::string& metadata, const std::string& type,
                        const std::string& content) {
  return "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + metadata + "\r\n--" + b +
         "\r\nContent-Type: " + type + "\r\n\r\n" + content + "\r\n--" + b + "--";
}

// An empty name still counts as a name. With no content, one metadata PATCH carrying {"name":""}
// follows the file lookup, and no type lookup or upload is made.
TEST(UpdateFile, ARenameAloneIsAMetadataUpdate) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  fake::serve_item(f.google, "f1", R"({"mimeType":"text/plain"})");
  f.google.on("PATCH", "/drive/v3/files/f1", Reply::json(200, R"({"id":"f1","name":"","webViewLink":"https://view/f1"})"));
  auto answer = f.call("drive_update_file", {{"file_id", "f1"}, {"name", ""}});
  ASSERT_TRUE(answer.ok) << answer;
  // The summary quotes the name, so an empty name shows as "" followed by the ID and link lines.
  EXPECT_EQ(answer.text, R"json({
  "file": {
    "id": "f1",
    "name": "",
    "webViewLink": "https://view/f1"
  },
  "status": "updated",
  "summary": "Updated name of \"\"\nID: f1\nLink: https://view/f1"
})json");
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "PATCH");
  EXPECT_EQ(seen[1].target, std::string("/drive/v3/files/f1?") + kFileFields);
  EXPECT_EQ(seen[1].body, R"({"name":""})");
  // The log records name=Some("") and has_content=false.
  EXPECT_EQ(log.count(R"(DEBUG suitebridge::drive: drive::update_file file_id=f1 name=Some("") has_content=false)"), 1)
      << log.text();
}

// An empty content string still counts as content. Shortcut s1 resolves to f1, f1's type is
// fetched with fields=mimeType, and that type (text/markdown) labels the content part. With no
// name, the metadata part is "{}".
TEST(UpdateFile, NewContentIsUploadedUnderTheFilesOwnType) {
  GoogleFixture f;
  fake::serve_shortcut(f.google, "s1", "f1");
  fake::serve_item(f.google, "f1", R"({"mimeType":"text/markdown"})");
  f.google.on("PATCH", "/upload/drive/v3/files/f1", Reply::json(200, "{}"));
  auto answer = f.call("drive_update_file", {{"file_id", "s1"}, {"content", ""}});
  ASSERT_TRUE(answer.ok) << answer;
  // The reply names nothing: the summary falls back to "unknown", the resolved id and an empty link.
  EXPECT_EQ(answer.json(),
            json::parse(R"({"file":{},"status":"updated","summary":"Updated content of \"unknown\"\nID: f1\nLink: "})"));
  const auto seen = f.google.requests();
  // The last two of the four requests are the type lookup and the multipart upload.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].target, "/drive/v3/files/f1?fields=mimeType&supportsAllDrives=true");
  EXPECT_EQ(seen[3].method, "PATCH");
  EXPECT_EQ(seen[3].target, std::string("/upload/drive/v3/files/f1?uploadType=multipart&") + kFileFields);
  // boundary_of takes the boundary from the request's Content-Type header, so the expected body
  // can be built without knowing how the boundary was generated.
  EXPECT_EQ(seen[3].body, upload_body(boundary_of(seen[3]), "{}", "text/markdown", ""));
}

// Native files, files without a usable type and files whose type could forge the body take text/plain.
TEST(UpdateFile, TheContentPartsType) {
  // How the file's mimeType maps to the part type. A native document and the bare prefix with its
  // trailing dot become text/plain, while "application/vnd.google-apps" without the dot is kept. A
  // missing type or a non-string type becomes text/plain, an empty string stays empty, and a type
  // containing CRLF becomes text/plain.
  const std::pair<json, std::string> cases[] = {
      {"application/vnd.google-apps.document", "text/plain"},
      {"application/vnd.google-apps.", "text/plain"},
      {"application/vnd.google-apps", "application/vnd.google-apps"},
      {nullptr, "text/plain"},
      {5, "text/plain"},
      {"", ""},
      {"text/csv", "text/csv"},
      {"text/csv\r\nX-Extra: 1", "text/plain"},
  };
  for (const auto& [type, part_type] : cases) {
    GoogleFixture f;
    // A null case serves an item with no mimeType key at all.
    fake::serve_item(f.google, "f1", type.is_null() ? "{}" : json{{"mimeType", type}}.dump());
    f.google.on("PATCH", "/upload/drive/v3/files/f1", Reply::json(200, R"({"id":"f1","name":"New"})"));
    auto answer = f.call("drive_update_file", {{"file_id", "f1"}, {"name", "New"}, {"content", "a\nb"}});
    ASSERT_TRUE(answer.ok) << answer;
    // The name in the summary comes from the reply ("New"). The link is empty because the reply
    // has no webViewLink.
    EXPECT_EQ(answer.json()["summary"], "Updated name and content of \"New\"\nID: f1\nLink: ");
    const auto upload = f.google.requests().back();
    EXPECT_EQ(upload.body, upload_body(boundary_of(upload), R"({"name":"New"})", part_type, "a\nb")) << type;
  }
}

// A null name counts as not given, so the call is refused before any request is made.
TEST(UpdateFile, RefusedBeforeAnyUpload) {
  GoogleFixture f;
  auto nothing = f.call("drive_update_file", {{"file_id", "f1"}, {"name", nullptr}});
  EXPECT_EQ(nothing.code, -32603) << nothing;
  EXPECT_EQ(nothing.message, "Must provide at least one of: name, content");
  EXPECT_TRUE(f.google.requests().empty());

  fake::serve_item(f.google, "f1", R"({"mimeType":"text/plain"})");
  // The queued replies answer the resolution and then the type lookup. The 403 on the second is
  // reported and no upload is attempted.
  f.google.enqueue("GET", fake::file_path("f1"), Reply::json(200, R"({"mimeType":"text/plain"})"));
  f.google.enqueue("GET", fake::file_path("f1"), fake::error_reply(403, "Insufficient permissions."));
  auto unreadable = f.call("drive_update_file", {{"file_id", "f1"}, {"content", "x"}});
  EXPECT_EQ(unreadable.message, "Google API error (403): Insufficient permissions.");
  EXPECT_EQ(f.google.count("PATCH", "/upload/drive/v3/files/f1"), 0u);
}

// Import looks up id, name and mimeType, then copies the file as a Google Doc named after the
// source with its last extension removed ("budget.xlsx" becomes "budget").
TEST(ImportToDoc, ACopyAsADocumentNamedWithoutTheExtension) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  fake::serve_item(f.google, "x1", R"({"id":"x1","name":"budget.xlsx",
      "mimeType":"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"})");
  f.google.on("POST", "/drive/v3/files/x1/copy",
              Reply::json(200, R"({"id":"d9","name":"budget","mimeType":"application/vnd.google-apps.document",
                                   "webViewLink":"https://view/d9"})"));
  auto answer = f.call("drive_import_to_doc", {{"file_id", "x1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "converted_mimeType": "application/vnd.google-apps.document",
  "document": {
    "id": "d9",
    "mimeType": "application/vnd.google-apps.document",
    "name": "budget",
    "webViewLink": "https://view/d9"
  },
  "source_file_id": "x1",
  "source_mimeType": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  "source_name": "budget.xlsx",
  "status": "imported",
  "summary": "Imported \"budget.xlsx\" (application/vnd.openxmlformats-officedocument.spreadsheetml.sheet) as Google Doc \"budget\"\nNew ID: d9\nLink: https://view/d9"
})json");
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 3u);
  // This lookup's field list is percent-encoded (%2C), unlike the other queries in these tests.
  EXPECT_EQ(seen[1].target, "/drive/v3/files/x1?fields=id%2Cname%2CmimeType&supportsAllDrives=true");
  EXPECT_EQ(seen[2].target, "/drive/v3/files/x1/copy?fields=id,name,mimeType,webViewLink&supportsAllDrives=true");
  EXPECT_EQ(seen[2].body, R"({"mimeType":"application/vnd.google-apps.document","name":"budget"})");
  EXPECT_EQ(log.count("DEBUG suitebridge::drive: drive::import_to_doc file_id=x1"), 1) << log.text();
}

// Only the last extension is removed, and a name without a dot is kept. ".profile" becomes empty
// and "trailing." loses its dot. A missing name becomes "Imported Document", and that string is
// used unchanged as the document name. An empty copy reply gives "unknown" for both types and the
// new id, and an empty link.
TEST(ImportToDoc, DocumentNamesAndReplyFallbacks) {
  const std::pair<json, std::string> cases[] = {
      {"Q3 report.final.docx", "Q3 report.final"},
      {"notes", "notes"},
      {".profile", ""},
      {"trailing.", "trailing"},
      {nullptr, "Imported Document"},
  };
  for (const auto& [name, document_name] : cases) {
    GoogleFixture f;
    fake::serve_item(f.google, "x1", name.is_null() ? "{}" : json{{"name", name}}.dump());
    f.google.on("POST", "/drive/v3/files/x1/copy", Reply::json(200, "{}"));
    auto answer = f.call("drive_import_to_doc", {{"file_id", "x1"}});
    ASSERT_TRUE(answer.ok) << answer;
    // Both the answer and the summary report the source name, or the fallback when it is missing.
    const std::string source_name = name.is_null() ? "Imported Document" : name.get<std::string>();
    EXPECT_EQ(f.google.requests().back().body, json({{"mimeType", "application/vnd.google-apps.document"},
                                                     {"name", document_name}})
                                                   .dump());
    EXPECT_EQ(answer.json(), (json{{"converted_mimeType", "unknown"},
                                   {"document", json::object()},
                                   {"source_file_id", "x1"},
                                   {"source_mimeType", "unknown"},
                                   {"source_name", source_name},
                                   {"status", "imported"},
                                   {"summary", "Imported \"" + source_name + "\" (unknown) as Google Doc \"" +
                                                   document_name + "\"\nNew ID: unknown\nLink: "}}));
  }
}

}  // namespace
}  // namespace suitebridge::drive
