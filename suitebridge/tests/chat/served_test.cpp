// Every Chat tool through the real program over pipes, against one fake Google.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/served.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/chat.hpp"

namespace suitebridge::chat {
namespace {

using nlohmann::json;
using vexa::fake::Reply;
namespace fake = vexa::fake::chat;

// One FakeGoogle serves every tool here, so its requests() log covers the whole run.
TEST(ChatServed, EveryToolAnswersThroughTheProgram) {
  vexa::fake::FakeGoogle google;
  fake::serve_spaces(google, R"([{"name":"spaces/A","displayName":"Team","spaceType":"SPACE"}])");
  fake::serve_messages(google, "spaces/A", R"([{"text":"Hello team","sender":{"displayName":"Ann"},"createTime":"2024-05-01T10:15:30Z"}])");
  google.on("POST", "/v1/spaces/A/messages", Reply::json(200, R"({"name":"spaces/A/messages/m2"})"));
  google.on("POST", "/v1/spaces/A/messages/m1/reactions", Reply::json(200, R"({"name":"r1"})"));
  // The download reads the attachment's metadata first, then the media under its attachmentDataRef
  // resourceName "r-1".
  fake::serve_attachment(google, "spaces/A/messages/m1/attachments/a1",
                         R"({"contentName":"a.txt","contentType":"text/plain","attachmentDataRef":{"resourceName":"r-1"}})");
  // The two bytes "hi" are expected back base64-encoded as "aGk=".
  fake::serve_media(google, "r-1", "hi");
  suitebridge::testing::ServedSuitebridge served(google);

  // Each row is a tool, its arguments, the answer key to check and that key's expected value.
  const suitebridge::testing::ExpectedAnswer calls[] = {
      {"chat_list_spaces", json::object(), "summary", "Spaces (1):\n1. #Team (SPACE)"},
      {"chat_get_messages", {{"space", "spaces/A"}}, "summary", "Messages in space (1):\n---\nAnn (10:15:30Z): Hello team"},
      {"chat_send_message", {{"space", "spaces/A"}, {"text", "Hi"}, {"thread_key", "k"}}, "summary", "Message sent to space 'spaces/A'"},
      {"chat_create_reaction", {{"message", "spaces/A/messages/m1"}, {"emoji", "\U0001F44D"}}, "summary",
       "Added \U0001F44D reaction to message"},
      {"chat_search", {{"query", "HELLO"}}, "summary", "Found 1 messages matching 'HELLO':\n1. Space: Team -- Ann: Hello team"},
      {"chat_download_attachment", {{"attachment_name", "spaces/A/messages/m1/attachments/a1"}}, "dataBase64", "aGk="},
  };
  // ASSERT_NO_FATAL_FAILURE stops this test if any row failed fatally inside expect_answers.
  ASSERT_NO_FATAL_FAILURE(suitebridge::testing::expect_answers(served, calls));

  // The request count is taken after the table so that only the refused call is measured.
  const std::size_t before = google.requests().size();
  auto refused = served.call("chat_send_message", {{"space", "AAA"}, {"text", "x"}});
  EXPECT_EQ(refused.code, -32603) << refused;
  EXPECT_EQ(refused.message, "invalid resource name \"AAA\": expected spaces/*");
  // The refusal happens inside the program, so the request count is unchanged.
  EXPECT_EQ(google.requests().size(), before);
}

}  // namespace
}  // namespace suitebridge::chat
