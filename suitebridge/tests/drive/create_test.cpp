// drive_create_file, drive_create_folder, drive_copy_file, and the multipart upload body.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "drive/upload.hpp"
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

// The upload target. Unlike the metadata reads, its field list keeps literal commas rather than
// %2C.
constexpr const char* kUploadTarget =
    "/upload/drive/v3/files?uploadType=multipart&fields=id,name,mimeType,size,modifiedTime,webViewLink,"
    "webContentLink,parents,shared&supportsAllDrives=true";

// 41 = 9 for "boundary_" plus 32 lowercase hex digits. The UUID's hyphens are not kept.
bool is_boundary(const std::string& b) {
  if (b.size() != 41 || !b.starts_with("boundary_")) return false;
  for (char c : b.substr(9)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  // A version-4 UUID: the version digit, and the variant bits 10 in the first digit of the fifth byte group.
  return b[9 + 12] == '4' && std::string("89ab").find(b[9 + 16]) != std::string::npos;
}

// The JSON part comes first with its charset, then the content part under the given type. Parts
// are joined by CRLF and the body ends at the closing delimiter with no trailing CRLF.
TEST(Multipart, TheBodyByteForByte) {
  EXPECT_EQ(multipart_body("boundary_0", R"({"name":"a"})", "text/csv", "x,y\r\n1,2"),
            "--boundary_0\r\n"
            "Content-Type: application/json; charset=UTF-8\r\n\r\n"
            R"({"name":"a"})"
            "\r\n--boundary_0\r\n"
            "Content-Type: text/csv\r\n\r\n"
            "x,y\r\n1,2"
            "\r\n--boundary_0--");
  // Empty content still leaves the blank line between the part header and the closing delimiter.
  EXPECT_EQ(multipart_body("b", "{}", "text/plain", ""),
            "--b\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{}\r\n--b\r\nContent-Type: text/plain\r\n\r\n\r\n--b--");
}

TEST(Multipart, EachBoundaryIsANewVersion4Uuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    // new_boundary can fail, so its result is checked before use.
    auto b = new_boundary();
    ASSERT_TRUE(b.has_value());
    EXPECT_TRUE(is_boundary(*b)) << *b;
    seen.insert(*b);
  }
  // 50 distinct values show that each boundary is fresh.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Multipart, MimeTypesThatMayStandInAPartHeader) {
  // Parameters after a semicolon are accepted. CR, LF, other control characters, a tab, a missing
  // type or subtype, a second slash, stray spaces and non-ASCII bytes are refused.
  const std::pair<const char*, bool> cases[] = {
      {"text/plain", true},
      {"application/vnd.google-apps.document", true},
      {"image/svg+xml", true},
      {"text/plain; charset=utf-8", true},
      {"text/plain\r\nContent-Type: text/html", false},
      {"text/plain\n", false},
      {"text/pl\x01" "ain", false},
      {"text/plain\t", false},
      {"text", false},
      {"/plain", false},
      {"text/", false},
      {"text/plain/x", false},
      {"te xt/plain", false},
      {"text/plain x", false},
      {"text/pl\xC3\xA4in", false},
      {"", false},
  };
  for (const auto& [type, valid] : cases) EXPECT_EQ(is_valid_mime_type(type), valid) << type;
}

// "file" is the upload reply as given, and the summary is built from its name, id and link.
constexpr const char* kCreatedAnswer = R"json({
  "file": {
    "id": "n1",
    "mimeType": "text/plain",
    "name": "Notes",
    "webViewLink": "https://view/n1"
  },
  "status": "created",
  "summary": "Created: \"Notes\"\nID: n1\nLink: https://view/n1"
})json";

TEST(CreateFile, OneMultipartUploadOfMetadataAndContent) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  f.google.on("POST", "/upload/drive/v3/files",
              Reply::json(200, R"({"id":"n1","name":"Notes","mimeType":"text/plain","webViewLink":"https://view/n1"})"));
  // The content carries CRLF, a two-byte "ü" and quotes. They must appear in the body unchanged.
  auto answer = f.call("drive_create_file", {{"name", "Notes"}, {"content", "line 1\r\n\xC3\xBC" "ber \"x\""}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kCreatedAnswer);

  const auto seen = f.google.requests();
  // A single request: with no parent there is nothing to resolve first.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, kUploadTarget);
  const std::string b = boundary_of(seen[0]);
  EXPECT_TRUE(is_boundary(b)) << b;
  // The metadata part holds the default type text/plain, with keys sorted.
  EXPECT_EQ(seen[0].body, "--" + b +
                              "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n"
                              R"({"mimeType":"text/plain","name":"Notes"})"
                              "\r\n--" + b +
                              "\r\nContent-Type: text/plain\r\n\r\n"
                              "line 1\r\n\xC3\xBC" "ber \"x\""
                              "\r\n--" + b + "--");
  EXPECT_EQ(seen[0].header("Authorization"), std::string("Bearer ") + suitebridge::testing::kFixtureToken);
  // Without a parent_folder_id the log shows parent=None.
  EXPECT_EQ(log.count(R"(DEBUG suitebridge::drive: drive::create_file name="Notes" mime_type="text/plain" parent=None)"), 1)
      << log.text();

  // Each upload has a boundary of its own.
  ASSERT_TRUE(f.call("drive_create_file", {{"name", "Notes"}}).ok);
  // The second upload, sent with no content, gets a different boundary.
  EXPECT_NE(boundary_of(f.google.requests().at(1)), b);
}

TEST(CreateFile, IntoAFolderReachedThroughAShortcut) {
  GoogleFixture f;
  fake::serve_shortcut(f.google, "s1", "d1");
  fake::serve_folder(f.google, "d1");
  f.google.on("POST", "/upload/drive/v3/files", Reply::json(200, "{}"));
  // The shortcut s1 leads to the folder d1. image/svg+xml passes the type check because "+" is
  // allowed in a subtype.
  auto answer = f.call("drive_create_file", {{"name", "Chart"}, {"mime_type", "image/svg+xml"}, {"content", "<svg/>"},
                                             {"parent_folder_id", "s1"}});
  ASSERT_TRUE(answer.ok) << answer;
  // A reply without id or link.
  EXPECT_EQ(answer.json(), json::parse(R"({"file":{},"status":"created","summary":"Created: \"Chart\"\nID: unknown\nLink: "})"));
  const auto upload = f.google.requests().back();
  const std::string b = boundary_of(upload);
  // parents holds the resolved d1, not the shortcut s1.
  EXPECT_EQ(upload.body, "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" +
                             R"({"mimeType":"image/svg+xml","name":"Chart","parents":["d1"]})" + "\r\n--" + b +
                             "\r\nContent-Type: image/svg+xml\r\n\r\n<svg/>\r\n--" + b + "--");
}

// Nothing is uploaded when the type could forge the body or the parent is no folder.
TEST(CreateFile, RefusedBeforeAnyUpload) {
  GoogleFixture f;
  fake::serve_item(f.google, "doc", R"({"mimeType":"application/vnd.google-apps.document"})");
  // The type is checked before the parent: the second case is refused for its type, and "doc" is
  // not requested on its behalf.
  const suitebridge::testing::ExpectedRefusal cases[] = {
      {{{"name", "x"}, {"mime_type", "text/plain\r\nContent-Type: text/html"}},
       R"(Invalid mime_type "text/plain\r\nContent-Type: text/html": expected a MIME type of the form type/subtype, )"
       R"(such as "text/plain", without control characters)"},
      {{{"name", "x"}, {"mime_type", "plain"}, {"parent_folder_id", "doc"}},
       R"(Invalid mime_type "plain": expected a MIME type of the form type/subtype, such as "text/plain", without control characters)"},
      {{{"name", "x"}, {"parent_folder_id", "doc"}},
       "Resolved ID 'doc' (from 'doc') is not a folder; mimeType=application/vnd.google-apps.document"},
  };
  suitebridge::testing::expect_refusals(f, "drive_create_file", cases);
  // Checking one parent takes two GETs, one to resolve shortcuts and one for the folder test, and
  // only the last case got that far.
  EXPECT_EQ(f.google.requests().size(), 2u);  // the parent of the last case, and nothing else
  EXPECT_EQ(f.google.count("POST", "/upload/drive/v3/files"), 0u);
}

TEST(CreateFile, ARefusedUploadIsTheCallsError) {
  GoogleFixture f;
  f.google.on("POST", "/upload/drive/v3/files", fake::error_reply(403, "The user does not have sufficient permissions."));
  auto answer = f.call("drive_create_file", {{"name", "x"}});
  EXPECT_EQ(answer.code, -32603) << answer;
  EXPECT_EQ(answer.message, "Google API error (403): The user does not have sufficient permissions.");
  // A refused upload is not retried.
  EXPECT_EQ(f.google.requests().size(), 1u);  // never sent again
}

TEST(CreateFolder, ReportsTheRequestedName) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  fake::serve_folder(f.google, "d1");
  // The reply's name differs from the one requested. The folder object keeps the reply's name
  // while the summary uses "Archive".
  f.google.on("POST", "/drive/v3/files",
              Reply::json(200, R"json({"id":"n2","name":"Archive (1)","mimeType":"application/vnd.google-apps.folder",
                                       "webViewLink":"https://view/n2"})json"));
  auto answer = f.call("drive_create_folder", {{"name", "Archive"}, {"parent_folder_id", "d1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "folder": {
    "id": "n2",
    "mimeType": "application/vnd.google-apps.folder",
    "name": "Archive (1)",
    "webViewLink": "https://view/n2"
  },
  "status": "created",
  "summary": "Created folder: \"Archive\"\nID: n2\nLink: https://view/n2"
})json");
  const auto post = f.google.requests().back();
  EXPECT_EQ(post.target, "/drive/v3/files?fields=id,name,mimeType,webViewLink&supportsAllDrives=true");
  EXPECT_EQ(post.body, R"({"mimeType":"application/vnd.google-apps.folder","name":"Archive","parents":["d1"]})");
  // Folder creation is a plain JSON POST, not a multipart upload.
  EXPECT_EQ(post.header("Content-Type"), "application/json");
  // With a parent the log shows it as Some("d1").
  EXPECT_EQ(log.count(R"(DEBUG suitebridge::drive: drive::create_folder name="Archive" parent=Some("d1"))"), 1)
      << log.text();

  fake::serve_item(f.google, "f9", R"({"mimeType":"text/plain"})");
  f.google.clear_requests();
  // A parent whose type is text/plain is refused before any POST.
  auto refused = f.call("drive_create_folder", {{"name", "x"}, {"parent_folder_id", "f9"}});
  EXPECT_EQ(refused.message, "Resolved ID 'f9' (from 'f9') is not a folder; mimeType=text/plain");
  EXPECT_EQ(f.google.count("POST", "/drive/v3/files"), 0u);
}

TEST(CopyFile, AShortcutIsCopiedAsItsTarget) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  fake::serve_shortcut(f.google, "s1", "f1");
  fake::serve_item(f.google, "f1", R"({"mimeType":"text/plain"})");
  f.google.on("POST", "/drive/v3/files/f1/copy",
              Reply::json(200, R"({"id":"c1","name":"Copy","webViewLink":"https://view/c1","parents":["root"]})"));
  auto answer = f.call("drive_copy_file", {{"file_id", "s1"}, {"new_name", "Copy"}});
  ASSERT_TRUE(answer.ok) << answer;
  // source_file_id is the resolved f1. The file object is the copy reply as given, without a
  // mimeType.
  EXPECT_EQ(answer.json(), json::parse(R"({"file":{"id":"c1","name":"Copy","parents":["root"],"webViewLink":"https://view/c1"},
      "source_file_id":"f1","status":"copied","summary":"Copied to: \"Copy\"\nID: c1\nLink: https://view/c1"})"));
  const auto post = f.google.requests().back();
  EXPECT_EQ(post.target, "/drive/v3/files/f1/copy?fields=id,name,mimeType,webViewLink,parents&supportsAllDrives=true");
  // Without a parent the copy body holds only the new name.
  EXPECT_EQ(post.body, R"({"name":"Copy"})");
  // The log records the shortcut id as given, not the resolved f1.
  EXPECT_EQ(log.count(R"(DEBUG suitebridge::drive: drive::copy_file file_id=s1 new_name="Copy" parent=None)"), 1)
      << log.text();
}

TEST(CopyFile, NothingIsCopiedWhenTheSourceOrTheFolderFails) {
  GoogleFixture f;
  fake::serve_item(f.google, "f1", R"({"mimeType":"text/plain"})");
  fake::serve_item(f.google, "doc", R"({"mimeType":"application/vnd.google-apps.document"})");
  f.google.on("GET", fake::file_path("gone"), fake::error_reply(404, "File not found: gone."));
  const suitebridge::testing::ExpectedRefusal cases[] = {
      {{{"file_id", "gone"}, {"new_name", "x"}}, "Google API error (404): File not found: gone."},
      {{{"file_id", "f1"}, {"new_name", "x"}, {"parent_folder_id", "doc"}},
       "Resolved ID 'doc' (from 'doc') is not a folder; mimeType=application/vnd.google-apps.document"},
      {{{"file_id", "."}, {"new_name", "x"}}, R"(invalid URL path segment ".")"},
  };
  suitebridge::testing::expect_refusals(f, "drive_copy_file", cases);
  // Only GETs were sent, so no case reached the copy POST.
  for (const auto& request : f.google.requests()) EXPECT_EQ(request.method, "GET") << request.target;
}

}  // namespace
}  // namespace suitebridge::drive
