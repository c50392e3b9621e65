// Every Drive tool through the real program over pipes, against one fake Google.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/served.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/drive.hpp"

namespace suitebridge::drive {
namespace {

using nlohmann::json;
using vexa::fake::Reply;
namespace fake = vexa::fake::drive;

// Registers a reply for every Drive route the tools use on one fake Google, then starts the real
// program against it over pipes. Each tool is called once, and expect_answers checks a single
// member of each answer, so the table rows test routing and framing more than full answers. It
// then checks that two calls refused by argument checks send no request beyond the one resolution
// of the grant.
TEST(DriveServed, EveryToolAnswersThroughTheProgram) {
  vexa::fake::FakeGoogle google;
  fake::serve_folder(google, "d1");
  fake::serve_item(google, "doc1", R"({"id":"doc1","name":"Plan","mimeType":"application/vnd.google-apps.document",
                                       "webViewLink":"https://view/doc1","shared":true,
                                       "permissions":[{"id":"p1","type":"anyone","role":"reader"}]})");
  fake::serve_export(google, "doc1", "Plan text");
  fake::serve_file(google, "bin", R"({"id":"bin","name":"logo.png","mimeType":"image/png"})", std::string("\x89PNG\0", 5));
  fake::serve_permissions(google, "doc1", R"([{"id":"p1","type":"anyone","role":"reader"}])");
  google.on("GET", "/drive/v3/files", Reply::json(200, R"({"files":[{"id":"doc1","name":"Plan"}]})"));
  google.on("POST", "/upload/drive/v3/files", Reply::json(200, R"({"id":"n1"})"));
  google.on("PATCH", "/upload/drive/v3/files/doc1", Reply::json(200, R"({"id":"doc1","name":"Plan"})"));
  google.on("PATCH", "/drive/v3/files/doc1", Reply::json(200, R"({"id":"doc1","name":"Plan 2"})"));
  google.on("POST", "/drive/v3/files", Reply::json(200, R"({"id":"d2"})"));
  google.on("POST", "/drive/v3/files/doc1/copy", Reply::json(200, R"({"id":"c1"})"));
  google.on("POST", fake::permissions_path("doc1"), Reply::json(200, R"({"id":"p2"})"));
  google.on("DELETE", fake::permission_path("doc1", "p1"), Reply::empty(204));
  suitebridge::testing::ServedSuitebridge served(google);

  // Each row is a tool, its arguments, one answer member and its expected value. The empty "Link:
  // " parts follow from replies that have no webViewLink, and "1 items" is the summary's fixed
  // wording.
  const suitebridge::testing::ExpectedAnswer calls[] = {
      {"drive_search", {{"query", "plan"}}, "final_query", "fullText contains 'plan'"},
      {"drive_list_items", {{"folder_id", "d1"}}, "summary", "Contents of d1 (1 items):\n\n[File] Plan -- Modified:  -- ID: doc1"},
      {"drive_get_file_content", {{"file_id", "doc1"}}, "content", "Plan text"},
      {"drive_get_file_content", {{"file_id", "bin"}}, "content",
       "[Binary or unsupported text encoding for mimeType 'image/png' - 5 bytes]"},
      {"drive_get_download_url", {{"file_id", "bin"}}, "downloadUrl", google.base_url() + "/drive/v3/files/bin?alt=media"},
      {"drive_create_file", {{"name", "n"}, {"parent_folder_id", "d1"}}, "summary", "Created: \"n\"\nID: n1\nLink: "},
      {"drive_create_folder", {{"name", "f"}}, "summary", "Created folder: \"f\"\nID: d2\nLink: "},
      {"drive_copy_file", {{"file_id", "doc1"}, {"new_name", "c"}}, "source_file_id", "doc1"},
      {"drive_update_file", {{"file_id", "doc1"}, {"content", "new"}}, "status", "updated"},
      {"drive_update_file", {{"file_id", "doc1"}, {"name", "Plan 2"}}, "summary", "Updated name of \"Plan 2\"\nID: doc1\nLink: "},
      {"drive_import_to_doc", {{"file_id", "doc1"}}, "status", "imported"},
      {"drive_manage_access", {{"file_id", "doc1"}, {"action", "grant"}, {"email", "a@b.c"}}, "status", "granted"},
      {"drive_manage_access", {{"file_id", "doc1"}, {"action", "revoke"}, {"email", "ANYONE"}}, "permission_id", "p1"},
      {"drive_set_permissions", {{"file_id", "doc1"}, {"permission_type", "anyone"}, {"role", "reader"}}, "status",
       "permission_set"},
      {"drive_get_permissions", {{"file_id", "doc1"}}, "permission_count", 1},
      {"drive_get_shareable_link", {{"file_id", "doc1"}}, "summary", "Shareable link for \"Plan\":\nhttps://view/doc1\nShared: yes"},
      {"drive_check_public_access", {{"file_id", "doc1"}}, "public_role", "reader"},
  };
  ASSERT_NO_FATAL_FAILURE(suitebridge::testing::expect_answers(served, calls));

  // The mended refusals send nothing past their checks.
  const std::size_t before = google.requests().size();
  // An empty email fails with -32603 only after the file is resolved, which is the one request the
  // count allows.
  auto empty = served.call("drive_manage_access", {{"file_id", "doc1"}, {"action", "grant"}, {"email", ""}});
  EXPECT_EQ(empty.code, -32603) << empty;
  EXPECT_EQ(empty.message, "email is empty: give an e-mail address, a domain name, or 'anyone' for anyone with the link");
  // A mime_type containing CR LF is refused before any request.
  auto forged = served.call("drive_create_file", {{"name", "x"}, {"mime_type", "text/plain\r\nX: y"}});
  EXPECT_EQ(forged.code, -32603) << forged;
  EXPECT_EQ(google.requests().size(), before + 1);  // the resolution of the grant only
}

// A download of control characters, whose escapes would make the answer past the 10 MiB an answer may
// take, arrives cut and whole.
TEST(DriveServed, TextOfControlCharactersFitsTheAnswer) {
  vexa::fake::FakeGoogle google;
  fake::serve_file(google, "ctl", R"({"id":"ctl","name":"ctl.txt","mimeType":"text/plain"})",
                   std::string(std::size_t{2} * 1024 * 1024, '\x01'));
  suitebridge::testing::ServedSuitebridge served(google);
  auto answer = served.call("drive_get_file_content", {{"file_id", "ctl"}});
  ASSERT_TRUE(answer.ok) << answer.message;
  EXPECT_LT(answer.result.size(), std::size_t{10} * 1024 * 1024);
  // The kept length is 4194304 / 7, which rounds down to 599186 bytes, and the whole answer stays
  // under 10 MiB.
  EXPECT_EQ(answer.json()["size_bytes"], 4194304 / 7);
}

}  // namespace
}  // namespace suitebridge::drive
