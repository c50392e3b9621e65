// drive_get_file_content and drive_get_download_url: export, download or advice by type, the text
// test, the download limit, and the addresses handed back.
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

// 2 MiB (2 × 1024 × 1024 bytes). The tests below build bodies one byte under this limit, exactly
// at it, and past it, so the cut is checked on both sides.
constexpr std::size_t kLimit = 2097152;  // the download limit of drive_get_file_content

// Builds the metadata reply the fake serves for an item. The link is derived from the id, so each
// answer's webViewLink shows which item was actually read.
std::string metadata(const std::string& id, const std::string& type, const std::string& name = "Plan") {
  return json{{"id", id}, {"name", name}, {"mimeType", type}, {"webViewLink", "https://view/" + id}}.dump();
}

// The exact answer text, with keys in sorted order. size_bytes is 12 because "Hello\nwörld" is
// five letters, a line feed, "w", two bytes for "ö" and "rld": 5 + 1 + 1 + 2 + 3 = 12.
constexpr const char* kDocumentAnswer = R"json({
  "content": "Hello\nwörld",
  "file_id": "doc1",
  "mimeType": "application/vnd.google-apps.document",
  "name": "Plan",
  "size_bytes": 12,
  "summary": "=== Plan (application/vnd.google-apps.document, 12 bytes) ===\n\nHello\nwörld",
  "webViewLink": "https://view/doc1"
})json";

TEST(GetFileContent, ADocumentIsExportedAsPlainText) {
  vexa::testing::LogCapture log("suitebridge::drive=debug");
  GoogleFixture f;
  // The tool is called with the shortcut, so the document is reached through one hop of
  // resolution.
  fake::serve_shortcut(f.google, "s1", "doc1");
  fake::serve_item(f.google, "doc1", metadata("doc1", "application/vnd.google-apps.document"));
  fake::serve_export(f.google, "doc1", "Hello\nw\xC3\xB6rld");
  auto answer = f.call("drive_get_file_content", {{"file_id", "s1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kDocumentAnswer);
  const auto seen = f.google.requests();
  // Four requests in order: the shortcut s1, its target doc1 (the end of resolution), the metadata
  // with a field list, and the export.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].target, "/drive/v3/files/doc1?fields=id%2Cname%2CmimeType%2CwebViewLink&supportsAllDrives=true");
  // Exports take no supportsAllDrives.
  EXPECT_EQ(seen[3].target, "/drive/v3/files/doc1/export?mimeType=text/plain");
  // The export carries the fixture's bearer token like every other request.
  EXPECT_EQ(seen[3].header("Authorization"), std::string("Bearer ") + suitebridge::testing::kFixtureToken);
  // The log records the id as given (s1), not the resolved doc1.
  EXPECT_EQ(log.count("DEBUG suitebridge::drive: drive::get_file_content file_id=s1"), 1) << log.text();
}

// Which address each type is fetched from; native types without an export rule are downloaded.
TEST(GetFileContent, ExportOrDownloadByType) {
  // Spreadsheets export as CSV and presentations as plain text. PDF, form and empty types take the
  // alt=media download, which keeps supportsAllDrives.
  const std::pair<const char*, const char*> cases[] = {
      {"application/vnd.google-apps.spreadsheet", "/drive/v3/files/f1/export?mimeType=text/csv"},
      {"application/vnd.google-apps.presentation", "/drive/v3/files/f1/export?mimeType=text/plain"},
      {"application/pdf", "/drive/v3/files/f1?alt=media&supportsAllDrives=true"},
      {"application/vnd.google-apps.form", "/drive/v3/files/f1?alt=media&supportsAllDrives=true"},
      {"", "/drive/v3/files/f1?alt=media&supportsAllDrives=true"},
  };
  // A fresh fixture per case, with the same 8-byte body behind both the download and the export.
  // Only the last request's target then tells which route was taken.
  for (const auto& [type, target] : cases) {
    GoogleFixture f;
    fake::serve_file(f.google, "f1", metadata("f1", type), "a,b\n1,2\n");
    fake::serve_export(f.google, "f1", "a,b\n1,2\n");
    auto answer = f.call("drive_get_file_content", {{"file_id", "f1"}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(f.google.requests().back().target, target);
    // "a,b\n1,2\n" is 3 + 1 + 3 + 1 = 8 bytes, whichever route served it.
    EXPECT_EQ(answer.json()["summary"], "=== Plan (" + std::string(type) + ", 8 bytes) ===\n\na,b\n1,2\n");
    EXPECT_EQ(answer.json()["mimeType"], type);
  }
}

TEST(GetFileContent, OfficeFilesGetAdviceAndNoDownload) {
  const std::pair<const char*, const char*> cases[] = {
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
      {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
  };
  // Each Office type is answered with advice naming its extension instead of content.
  for (const auto& [type, extension] : cases) {
    GoogleFixture f;
    fake::serve_item(f.google, "f1", metadata("f1", type, "Report"));
    auto answer = f.call("drive_get_file_content", {{"file_id", "f1"}});
    ASSERT_TRUE(answer.ok) << answer;
    const std::string advice = std::string("This is an Office document (") + extension +
                               "). Export it to Google Docs format first using drive_import_to_doc, then read the content.";
    // size_bytes is 0 and the heading reads "Office document" in place of a byte count, since
    // nothing was downloaded.
    EXPECT_EQ(answer.json(), (json{{"content", advice},
                                   {"file_id", "f1"},
                                   {"mimeType", type},
                                   {"name", "Report"},
                                   {"size_bytes", 0},
                                   {"summary", "=== Report (" + std::string(type) + ", Office document) ===\n\n" + advice},
                                   {"webViewLink", "https://view/f1"}}));
    // Two requests: resolving the id and reading its metadata. No download follows.
    EXPECT_EQ(f.google.requests().size(), 2u);
  }
}

// The whole body is tested as UTF-8: anything else (an image, UTF-16 text) gets a placeholder.
TEST(GetFileContent, BinaryAndOtherEncodingsGetAPlaceholder) {
  // The length is given explicitly because the PNG signature contains NUL bytes that would end a C
  // string early.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  // A byte-order mark followed by two characters in UTF-16: 6 bytes that are not valid UTF-8.
  const std::string utf16("\xFF\xFEh\0i\0", 6);
  const struct {
    const char* type;
    std::string body;
    const char* content;
  } cases[] = {
      {"image/png", png, "[Binary or unsupported text encoding for mimeType 'image/png' - 16 bytes]"},
      {"text/plain", utf16, "[Binary or unsupported text encoding for mimeType 'text/plain' - 6 bytes]"},
      {"text/plain", "caf\xC3", "[Binary or unsupported text encoding for mimeType 'text/plain' - 4 bytes]"},
      {"text/plain", "", ""},
  };
  // The third case ends inside a two-byte UTF-8 sequence, so it fails the text test. The empty
  // body is valid UTF-8 and gives empty content, not a placeholder.
  for (const auto& c : cases) {
    GoogleFixture f;
    fake::serve_file(f.google, "f1", metadata("f1", c.type), c.body);
    auto answer = f.call("drive_get_file_content", {{"file_id", "f1"}});
    ASSERT_TRUE(answer.ok) << answer;
    const json result = answer.json();
    EXPECT_EQ(result["content"], c.content);
    // size_bytes counts the downloaded bytes even when a placeholder replaces the text.
    EXPECT_EQ(result["size_bytes"], c.body.size());
    EXPECT_EQ(result["summary"], "=== Plan (" + std::string(c.type) + ", " + std::to_string(c.body.size()) +
                                     " bytes) ===\n\n" + c.content);
  }
}

TEST(GetFileContent, MissingMetadataTakesTheFallbacks) {
  GoogleFixture f;
  // name is a number and mimeType is absent. The answer falls back to "Unknown File", an empty
  // type and the link "#".
  fake::serve_file(f.google, "f1", R"({"id":"f1","name":7})", "x");
  auto answer = f.call("drive_get_file_content", {{"file_id", "f1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json(), json::parse(R"({"content":"x","file_id":"f1","mimeType":"","name":"Unknown File",
      "size_bytes":1,"summary":"=== Unknown File (, 1 bytes) ===\n\nx","webViewLink":"#"})"));
}

// Past the limit the content is cut on a character boundary and says so; the text stays text.
TEST(GetFileContent, ContentPastTheDownloadLimitIsCutAndSaysSo) {
  // "é" (two bytes) across the limit: the cut falls before it.
  const std::string text = std::string(kLimit - 1, 'a') + "\xC3\xA9" + std::string(100, 'b');
  // The leading 0xFF byte can never start valid UTF-8, so this kLimit + 11 byte body is binary.
  const std::string binary = std::string("\xFF", 1) + std::string(kLimit + 10, 'a');
  // Exactly kLimit bytes is not past the limit and is returned whole.
  const std::string exact(kLimit, 'z');

  GoogleFixture f;
  fake::serve_file(f.google, "text", metadata("text", "text/plain"), text);
  fake::serve_file(f.google, "binary", metadata("binary", "application/octet-stream"), binary);
  fake::serve_file(f.google, "exact", metadata("exact", "text/plain"), exact);

  auto cut = f.call("drive_get_file_content", {{"file_id", "text"}});
  ASSERT_TRUE(cut.ok) << cut.message;
  const json result = cut.json();
  const std::string note = "\n\n[Cut: the file has more than 2097152 bytes; only its first 2097151 bytes are shown.]";
  // Bytes kLimit-1 and kLimit hold "é", which would straddle the limit. The cut therefore keeps
  // only the kLimit-1 'a's before it.
  EXPECT_EQ(result["content"], std::string(kLimit - 1, 'a') + note);
  // size_bytes is the number of bytes shown, not the file's size.
  EXPECT_EQ(result["size_bytes"], kLimit - 1);
  // Past the limit the heading says "more than 2097152 bytes", since the full size was never read.
  EXPECT_EQ(result["summary"], "=== Plan (text/plain, more than 2097152 bytes) ===\n\n" + std::string(kLimit - 1, 'a') + note);

  auto blob = f.call("drive_get_file_content", {{"file_id", "binary"}});
  ASSERT_TRUE(blob.ok) << blob.message;
  // The binary body also exceeds the limit, so its placeholder states the size as "more than"
  // rather than a count.
  EXPECT_EQ(blob.json()["content"],
            "[Binary or unsupported text encoding for mimeType 'application/octet-stream' - more than 2097152 bytes]");

  auto whole = f.call("drive_get_file_content", {{"file_id", "exact"}});
  ASSERT_TRUE(whole.ok) << whole.message;
  EXPECT_EQ(whole.json()["content"], exact);
  // At exactly the limit, size_bytes equals kLimit and no note is appended.
  EXPECT_EQ(whole.json()["size_bytes"], kLimit);
}

// Text is also cut by the bytes it takes in the answer once escaped twice (as JSON in the result text,
// that text as a JSON string in the answer): at most 4 MiB per copy. A control character takes 7 bytes,
// a quote or backslash 4, a line feed 3; plain text within the download limit is never cut by this.
TEST(GetFileContent, TextIsCutByTheBytesItTakesInTheAnswer) {
  // 4 MiB of escaped bytes per copy. For example, \x01 costs 7, so 4194304 / 7 = 599186 control
  // characters fit.
  constexpr std::size_t kAnswerLimit = 4194304;
  struct Case {
    const char* id;
    std::string text;
    std::size_t shown;  // bytes kept
    const char* size;   // as the summary's heading says it
  };
  // Quotes fit 4194304 / 4 = 1048576 and line feeds 4194304 / 3 = 1398101. "past" exceeds the
  // download limit as well, so its heading says "more than" while the escape budget still decides
  // the cut.
  const Case cases[] = {
      {"controls", std::string(kLimit, '\x01'), kAnswerLimit / 7, "2097152 bytes"},
      {"quotes", std::string(kLimit - 1, '"'), kAnswerLimit / 4, "2097151 bytes"},
      {"lines", std::string(kLimit, '\n'), kAnswerLimit / 3, "2097152 bytes"},
      {"past", std::string(kLimit + 5, '\\'), kAnswerLimit / 4, "more than 2097152 bytes"},
      // "é" across the budget's end: the cut falls before it.
      {"wide", std::string(kAnswerLimit / 7 - 1, '\x02') + std::string(8, 'x') + "\xC3\xA9" + std::string(10, 'y'),
       kAnswerLimit / 7 + 7, "599205 bytes"},
  };
  // All five files are served from one fixture and read in turn.
  GoogleFixture f;
  for (const Case& c : cases) fake::serve_file(f.google, c.id, metadata(c.id, "text/plain"), c.text);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto answer = f.call("drive_get_file_content", {{"file_id", c.id}});
    ASSERT_TRUE(answer.ok) << answer.message;
    const json result = answer.json();
    const std::string shown = c.text.substr(0, c.shown) + "\n\n[Cut: the file's text takes more than 4194304 bytes in "
                              "the answer once escaped; only its first " + std::to_string(c.shown) + " bytes are shown.]";
    EXPECT_EQ(result["content"], shown);
    // Here too size_bytes is the count of bytes kept, not the file's length.
    EXPECT_EQ(result["size_bytes"], c.shown);
    EXPECT_EQ(result["summary"], "=== Plan (text/plain, " + std::string(c.size) + ") ===\n\n" + shown);
  }
}

TEST(GetFileContent, FailedDownloadsAndResolutionsAreTheCallsError) {
  GoogleFixture f;
  // The resolution, the metadata, then the download that Drive refuses.
  f.google.enqueue("GET", fake::file_path("form"), Reply::json(200, metadata("form", "application/vnd.google-apps.form")));
  f.google.enqueue("GET", fake::file_path("form"), Reply::json(200, metadata("form", "application/vnd.google-apps.form")));
  const Reply refusal = fake::error_reply(403, "Only files with binary content can be downloaded.");
  f.google.enqueue("GET", fake::file_path("form"), refusal);
  auto refused = f.call("drive_get_file_content", {{"file_id", "form"}});
  // -32603 is the JSON-RPC internal-error code the tool call returns on failure.
  EXPECT_EQ(refused.code, -32603) << refused;
  // A refused download reports the status with its reason text and the whole reply body.
  EXPECT_EQ(refused.message, "Google API error (403 Forbidden): " + refusal.body);

  // An id that fails during resolution ends the call before any metadata or download request.
  f.google.on("GET", fake::file_path("gone"), fake::error_reply(404, "File not found: gone."));
  auto gone = f.call("drive_get_file_content", {{"file_id", "gone"}});
  EXPECT_EQ(gone.message, "Google API error (404): File not found: gone.");
}

TEST(GetDownloadUrl, ExportLinksForNativeFilesAndADownloadForOthers) {
  GoogleFixture f;
  // Export and download URLs are absolute and built on the fake's base URL, not taken from the
  // reply.
  const std::string files = f.google.base_url() + "/drive/v3/files/";
  const struct {
    const char* type;
    json export_links;
    json download_url;
  } cases[] = {
      {"application/vnd.google-apps.document",
       {{"docx", files + "f1/export?mimeType=application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"pdf", files + "f1/export?mimeType=application/pdf"},
        {"text", files + "f1/export?mimeType=text/plain"}},
       nullptr},
      {"application/vnd.google-apps.spreadsheet",
       {{"csv", files + "f1/export?mimeType=text/csv"},
        {"pdf", files + "f1/export?mimeType=application/pdf"},
        {"xlsx", files + "f1/export?mimeType=application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}},
       nullptr},
      {"application/vnd.google-apps.presentation",
       {{"pdf", files + "f1/export?mimeType=application/pdf"},
        {"pptx", files + "f1/export?mimeType=application/vnd.openxmlformats-officedocument.presentationml.presentation"}},
       nullptr},
      {"application/pdf", nullptr, files + "f1?alt=media"},
  };
  // One shortcut serves every case. Each later on() replaces the reply for f1 with the next type.
  fake::serve_shortcut(f.google, "s1", "f1");
  for (const auto& c : cases) {
    f.google.on("GET", fake::file_path("f1"),
                Reply::json(200, json{{"id", "f1"}, {"name", "Plan"}, {"mimeType", c.type}, {"size", "1024"},
                                      {"webViewLink", "https://view/f1"}, {"webContentLink", "https://dl/f1"}}
                                     .dump()));
    auto answer = f.call("drive_get_download_url", {{"file_id", "s1"}});
    ASSERT_TRUE(answer.ok) << answer;
    // Native types give exportLinks and a null downloadUrl. The PDF gives a null exportLinks and
    // an alt=media URL without supportsAllDrives.
    EXPECT_EQ(answer.json(),
              (json{{"downloadUrl", c.download_url},
                    {"exportLinks", c.export_links},
                    {"file_id", "f1"},
                    {"mimeType", c.type},
                    {"name", "Plan"},
                    {"note", "These URLs require authentication (OAuth2 Bearer token). They cannot be used without the "
                             "user being signed in."},
                    {"size", "1024"},
                    {"summary", "Download info for \"Plan\" (" + std::string(c.type) +
                                    ")\nView: https://view/f1\nNote: Download/export URLs require OAuth2 authentication."},
                    {"webContentLink", "https://dl/f1"},
                    {"webViewLink", "https://view/f1"}}));
  }
  EXPECT_EQ(f.google.requests().back().target,
            "/drive/v3/files/f1?fields=id%2Cname%2CmimeType%2CwebViewLink%2CwebContentLink%2Csize&supportsAllDrives=true");
  // Four cases with three requests each makes 12.
  EXPECT_EQ(f.google.requests().size(), 12u);  // per call: the shortcut, its target, the metadata; nothing fetched
}

TEST(GetDownloadUrl, MissingMembersAreNullAndTheSummaryFallsBack) {
  GoogleFixture f;
  // An empty metadata object: name, link and size come back null.
  fake::serve_item(f.google, "f1", "{}");
  auto answer = f.call("drive_get_download_url", {{"file_id", "f1"}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  EXPECT_EQ(result["name"], nullptr);
  EXPECT_EQ(result["webViewLink"], nullptr);
  EXPECT_EQ(result["size"], nullptr);
  // The type defaults to "", which has no export links, so a download URL is given.
  EXPECT_EQ(result["mimeType"], "");
  EXPECT_EQ(result["downloadUrl"], f.google.base_url() + "/drive/v3/files/f1?alt=media");
  // The summary substitutes "Unknown" for the name and leaves the view link empty.
  EXPECT_EQ(result["summary"], "Download info for \"Unknown\" ()\nView: \nNote: Download/export URLs require OAuth2 authentication.");
}

}  // namespace
}  // namespace suitebridge::drive
