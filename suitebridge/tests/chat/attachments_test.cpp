// chat_download_attachment: metadata, then the bytes of the Chat media, inline as base64, bounded.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "vexa/base64.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/chat.hpp"

namespace suitebridge::chat {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::chat;

constexpr const char* kAttachment = "spaces/A/messages/m1/attachments/a1";

// Builds attachment metadata text. extra is inserted raw after "name", so it must end with a
// comma. media_name becomes attachmentDataRef.resourceName, the name the tool downloads from.
std::string metadata(std::string_view media_name, std::string_view extra = "") {
  return std::string(R"({"name":"spaces/A/messages/m1/attachments/a1",)") + std::string(extra) +
         R"("attachmentDataRef":{"resourceName":")" + std::string(media_name) + R"("},"source":"UPLOADED_CONTENT"})";
}

TEST(DownloadAttachment, AnswersTheBytesAsBase64) {
  GoogleFixture f;
  fake::serve_attachment(f.google, kAttachment, metadata("media/x1", R"("contentName":"photo.png","contentType":"image/png",)"));
  // The explicit length keeps all 8 header bytes; with 2040 zeros the media is 2048 bytes,
  // reported as "2 KB".
  const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2040, '\0');
  fake::serve_media(f.google, "media/x1", bytes, "image/png");
  auto answer = f.call("chat_download_attachment", {{"attachment_name", kAttachment}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  EXPECT_EQ(result["summary"], "Downloaded attachment 'photo.png' (image/png, 2 KB)");
  EXPECT_EQ(result["name"], "photo.png");
  EXPECT_EQ(result["contentType"], "image/png");
  EXPECT_EQ(result["sizeBytes"], 2048);
  EXPECT_EQ(result["dataBase64"], vexa::base64::encode(bytes));
  // The result has exactly these five members and nothing more.
  EXPECT_EQ(result.size(), 5u);
  const auto seen = f.google.requests();
  // The metadata request comes first, then the media request with alt=media.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/v1/spaces/A/messages/m1/attachments/a1");
  EXPECT_EQ(seen[1].target, "/v1/media/media/x1?alt=media");
}

TEST(DownloadAttachment, AnEmptyAttachmentWithoutNameOrType) {
  GoogleFixture f;
  fake::serve_attachment(f.google, kAttachment, metadata("m+1="));
  // Without contentName or contentType the answer falls back to "attachment" and
  // application/octet-stream; zero bytes give an empty base64 text and "0 KB".
  fake::serve_media(f.google, "m+1=", "");
  auto answer = f.call("chat_download_attachment", {{"attachment_name", kAttachment}});
  ASSERT_TRUE(answer.ok) << answer;
  // The whole answer text is compared, so the two-space indent and the sorted key order are part
  // of the contract.
  EXPECT_EQ(answer.text, "{\n  \"contentType\": \"application/octet-stream\",\n  \"dataBase64\": \"\",\n"
                         "  \"name\": \"attachment\",\n  \"sizeBytes\": 0,\n"
                         "  \"summary\": \"Downloaded attachment 'attachment' (application/octet-stream, 0 KB)\"\n}");
  // The media name is escaped as one path segment: "+" becomes %2B and "=" becomes %3D. path
  // excludes the query that target carries.
  EXPECT_EQ(f.google.requests()[1].path, "/v1/media/m%2B1%3D");
}

// Attachments that Chat does not hold (Drive files) have no media to download: the answer says so,
// naming the Drive file, and nothing more is asked.
TEST(DownloadAttachment, AttachmentsWithoutChatMedia) {
  // Both cases end in -32603 with a message, and only the metadata request is made.
  const struct {
    const char* metadata;
    const char* message;
  } cases[] = {
      {R"({"contentName":"Plan.docx","driveDataRef":{"driveFileId":"1AbC"},"source":"DRIVE_FILE"})",
       "Attachment 'Plan.docx' is a Google Drive file (Drive file ID: 1AbC); read it with the Drive tools, such as "
       "drive_get_file_content"},
      {R"({"attachmentDataRef":{}})", "Attachment 'attachment' has no data stored in Google Chat (no attachmentDataRef)"},
  };
  for (const auto& c : cases) {
    GoogleFixture f;
    fake::serve_attachment(f.google, kAttachment, c.metadata);
    auto answer = f.call("chat_download_attachment", {{"attachment_name", kAttachment}});
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, c.message);
    EXPECT_EQ(f.google.requests().size(), 1u);
  }
}

// The download stops past 5 MiB: as base64 a larger attachment would not fit in one answer.
TEST(DownloadAttachment, LargeAttachmentsAreRefused) {
  GoogleFixture f;
  fake::serve_attachment(f.google, kAttachment, metadata("big", R"("contentName":"movie.mp4",)"));
  // 5 MiB plus one byte is refused. The second call serves exactly 5 MiB and succeeds, so the
  // bound includes 5 MiB itself.
  fake::serve_media(f.google, "big", std::string(5 * 1024 * 1024 + 1, 'x'));
  auto answer = f.call("chat_download_attachment", {{"attachment_name", kAttachment}});
  EXPECT_EQ(answer.code, -32603) << answer;
  EXPECT_EQ(answer.message, "Attachment 'movie.mp4' is larger than 5242880 bytes (5 MiB), more than one answer can carry");

  // Serving "big" again replaces the earlier reply for that media name.
  fake::serve_media(f.google, "big", std::string(5 * 1024 * 1024, 'x'));
  auto most = f.call("chat_download_attachment", {{"attachment_name", kAttachment}});
  ASSERT_TRUE(most.ok) << most;
  EXPECT_EQ(most.json()["sizeBytes"], 5 * 1024 * 1024);
}

// A failed metadata request stops before any media request. The three requests counted are the
// failed metadata, then metadata and media on the second call.
TEST(DownloadAttachment, FailuresOfEitherRequest) {
  GoogleFixture f;
  f.google.on("GET", fake::resource_path(kAttachment), Reply::json(404, R"({"error":{"code":404,"message":"nope"}})"));
  auto metadata_failure = f.call("chat_download_attachment", {{"attachment_name", kAttachment}});
  EXPECT_EQ(metadata_failure.message, "Failed to get attachment metadata");

  fake::serve_attachment(f.google, kAttachment, metadata("m1"));
  f.google.on("GET", fake::media_path("m1"), Reply::text(500, "boom"));
  auto media_failure = f.call("chat_download_attachment", {{"attachment_name", kAttachment}});
  EXPECT_EQ(media_failure.message, "Failed to download attachment bytes");
  EXPECT_EQ(f.google.requests().size(), 3u);
}

// The attachment is "spaces/{s}/messages/{m}/attachments/{a}"; a media name from the metadata has
// parts that are neither empty, "." nor "..". Anything else is refused before it is requested.
TEST(DownloadAttachment, NamesThatCouldChangeThePathAreRefused) {
  GoogleFixture f;
  for (const char* name : {"spaces/A/messages/m1", "spaces/A/messages/m1/attachments/../../../x", "media/a1",
                           "spaces/A/messages/m1/attachments/a1/extra"}) {
    auto answer = f.call("chat_download_attachment", {{"attachment_name", name}});
    EXPECT_EQ(answer.code, -32603) << name;
    EXPECT_EQ(answer.message, std::string("invalid resource name \"") + name + "\": expected spaces/*/messages/*/attachments/*");
  }
  EXPECT_TRUE(f.google.requests().empty());

  // A media name with ".." parts passes the metadata step but is refused before the media request,
  // so only one request is recorded.
  fake::serve_attachment(f.google, kAttachment, metadata("../../v1/spaces"));
  auto answer = f.call("chat_download_attachment", {{"attachment_name", kAttachment}});
  EXPECT_EQ(answer.message, "invalid resource name \"../../v1/spaces\": expected **");
  EXPECT_EQ(f.google.requests().size(), 1u);
}

}  // namespace
}  // namespace suitebridge::chat
