// chat_list_spaces, chat_get_messages, chat_send_message and chat_create_reaction.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/chat.hpp"

namespace suitebridge::chat {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::chat;

// The expected labels show how each space is described: a missing displayName reads "(unnamed)"
// but an empty one stays empty, and a direct message reads "DM with" instead of "#". The type
// comes from "spaceType" when it is a string. Otherwise it comes from "type" only when "spaceType"
// is absent: spaces/D has a numeric spaceType and shows as SPACE. A bare string still counts as a
// space, so the count is 5.
TEST(ListSpaces, NamesTypesAndDirectMessages) {
  GoogleFixture f;
  fake::serve_spaces(f.google, R"([
      {"name":"spaces/A","displayName":"Team","spaceType":"SPACE"},
      {"name":"spaces/B","spaceType":"DIRECT_MESSAGE"},
      {"name":"spaces/C","displayName":"","type":"GROUP_CHAT"},
      {"name":"spaces/D","displayName":"Odd","spaceType":5,"type":"DIRECT_MESSAGE"},
      "not a space"])");
  // 5000 is passed on unchanged as pageSize, unlike chat_get_messages, which lowers the same value
  // to 1000.
  auto answer = f.call("chat_list_spaces", {{"max_results", 5000}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["summary"],
            "Spaces (5):\n1. #Team (SPACE)\n2. DM with (unnamed) (DIRECT_MESSAGE)\n3. # (GROUP_CHAT)\n4. #Odd (SPACE)\n"
            "5. #(unnamed) (SPACE)");
  EXPECT_EQ(answer.json()["spaces"].size(), 5u);
  EXPECT_EQ(f.google.requests()[0].target, "/v1/spaces?pageSize=5000");

  // The reply has no "spaces" array, only a page token, so the listing is empty.
  f.google.on("GET", "/v1/spaces", Reply::json(200, R"({"nextPageToken":"t"})"));
  auto empty = f.call("chat_list_spaces", {{"max_results", 0}});
  ASSERT_TRUE(empty.ok) << empty;
  // The answer is Google's reply with "summary" added. The token comes through untouched, and no
  // "spaces" key is created when Google sent none. Keys come out in sorted order.
  EXPECT_EQ(empty.text, "{\n  \"nextPageToken\": \"t\",\n  \"summary\": \"Spaces (0):\"\n}");
  // Zero is sent as pageSize=0 rather than being replaced by a default.
  EXPECT_EQ(f.google.requests()[1].target, "/v1/spaces?pageSize=0");
}

TEST(GetMessages, NewestFirstWithSenderTimeAndPreview) {
  GoogleFixture f;
  // 99 bytes, then a two-byte character that a 100-byte cut would split.
  const std::string long_text = std::string(99, 'a') + "\u00e9 and more";
  // The sender shows as "Ann" only when it is an object with a displayName; a bare "name", no
  // sender and a string sender all give "Unknown". The time shows what follows the first 'T',
  // ending at a '.' or a further 'T'. Without a 'T' the whole value shows, and with no createTime
  // it is empty. A non-string or missing text previews as empty.
  fake::serve_messages(f.google, "spaces/AAA", json::array({
      {{"sender", {{"displayName", "Ann"}}}, {"createTime", "2024-05-01T10:15:30.123456Z"}, {"text", "line one\nline two\r\n"}},
      {{"sender", {{"name", "users/1"}}}, {"createTime", "2024-05-01T10:15:30Z"}, {"text", long_text}},
      {{"createTime", "yesterday"}},
      {{"sender", "x"}, {"createTime", "2024-05-01T10:15:30T99"}, {"text", 5}},
      {{"text", "no time"}},
  }).dump());
  // max_results 5000 is lowered to pageSize=1000 in the request below.
  auto answer = f.call("chat_get_messages", {{"space", "spaces/AAA"}, {"max_results", 5000}});
  ASSERT_TRUE(answer.ok) << answer;
  // Messages keep the reply's order, each after a "---" line. In "line one\nline two\r\n" each
  // newline becomes a space while the carriage return is kept, giving "line two\r ".
  EXPECT_EQ(answer.json()["summary"],
            "Messages in space (5):\n"
            "---\nAnn (10:15:30): line one line two\r \n"
            "---\nUnknown (10:15:30Z): " + std::string(99, 'a') + "\n"
            "---\nUnknown (yesterday): \n"
            "---\nUnknown (10:15:30): \n"
            "---\nUnknown (): no time");
  EXPECT_EQ(f.google.requests()[0].target, "/v1/spaces/AAA/messages?pageSize=1000&orderBy=createTime+desc");
}

TEST(GetMessages, AReplyWithoutMessages) {
  GoogleFixture f;
  // The reply object holds no "messages" key at all.
  f.google.on("GET", fake::messages_path("spaces/AAA"), Reply::json(200, "{}"));
  auto answer = f.call("chat_get_messages", {{"space", "spaces/AAA"}});
  ASSERT_TRUE(answer.ok) << answer;
  // With nothing to list, the answer is only the summary; no empty "messages" array is added.
  EXPECT_EQ(answer.text, "{\n  \"summary\": \"Messages in space (0):\"\n}");
  // Without max_results the page size is 25, and messages are always asked for newest first.
  EXPECT_EQ(f.google.requests()[0].target, "/v1/spaces/AAA/messages?pageSize=25&orderBy=createTime+desc");
}

// A space is "spaces/{id}", a message "spaces/{id}/messages/{id}": other names are refused before
// anything is sent.
TEST(ChatNames, NamesThatAreNoSpaceOrMessageAreRefused) {
  GoogleFixture f;
  // Each case is a tool, its arguments and the exact refusal text.
  const struct {
    const char* tool;
    json arguments;
    const char* message;
  } cases[] = {
      {"chat_get_messages", {{"space", "AAA"}}, "invalid resource name \"AAA\": expected spaces/*"},
      {"chat_get_messages", {{"space", "spaces/../users/me"}}, "invalid resource name \"spaces/../users/me\": expected spaces/*"},
      {"chat_send_message", {{"space", "spaces/"}, {"text", "hi"}}, "invalid resource name \"spaces/\": expected spaces/*"},
      {"chat_send_message", {{"space", "spaces/A/messages"}, {"text", "hi"}},
       "invalid resource name \"spaces/A/messages\": expected spaces/*"},
      {"chat_create_reaction", {{"message", "spaces/A"}, {"emoji", "x"}},
       "invalid resource name \"spaces/A\": expected spaces/*/messages/*"},
      {"chat_create_reaction", {{"message", "spaces/A/messages/.."}, {"emoji", "x"}},
       "invalid resource name \"spaces/A/messages/..\": expected spaces/*/messages/*"},
  };
  // "spaces/../users/me" and "spaces/A/messages" have too many parts, "spaces/" has an empty id,
  // and ".." is refused as a message id.
  for (const auto& c : cases) {
    auto answer = f.call(c.tool, c.arguments);
    // -32603 is the code every refusal and Google failure in these tests arrives with.
    EXPECT_EQ(answer.code, -32603) << c.arguments;
    EXPECT_EQ(answer.message, c.message);
  }
  // None of the six names reached the fake Google, so validation happens before any request.
  EXPECT_TRUE(f.google.requests().empty());

  // Inside a part, what would change the path is encoded.
  f.google.on("GET", "/v1/spaces/A%3Fx%23y/messages", Reply::json(200, "{}"));
  // The fake only answers the path with '?' and '#' written as %3F and %23. The call therefore
  // succeeds only if both stay inside the space id instead of starting a query or fragment.
  EXPECT_TRUE(f.call("chat_get_messages", {{"space", "spaces/A?x#y"}}).ok);
}

// A key shaped like "spaces/{id}/threads/{id}" goes as thread.name, while anything else, even
// "spaces" or "", goes as threadKey. Any given key adds messageReplyOption to the target.
TEST(SendMessage, ThreadsByResourceNameOrByKey) {
  const struct {
    json thread_key;  // null: none given
    const char* target;
    const char* body;
  } cases[] = {
      {nullptr, "/v1/spaces/AAA/messages", R"({"text":"Hello"})"},
      {"spaces/AAA/threads/BBB", "/v1/spaces/AAA/messages?messageReplyOption=REPLY_MESSAGE_FALLBACK_TO_NEW_THREAD",
       R"({"text":"Hello","thread":{"name":"spaces/AAA/threads/BBB"}})"},
      {"spaces", "/v1/spaces/AAA/messages?messageReplyOption=REPLY_MESSAGE_FALLBACK_TO_NEW_THREAD",
       R"({"text":"Hello","thread":{"threadKey":"spaces"}})"},
      {"weekly-sync", "/v1/spaces/AAA/messages?messageReplyOption=REPLY_MESSAGE_FALLBACK_TO_NEW_THREAD",
       R"({"text":"Hello","thread":{"threadKey":"weekly-sync"}})"},
      {"", "/v1/spaces/AAA/messages?messageReplyOption=REPLY_MESSAGE_FALLBACK_TO_NEW_THREAD",
       R"({"text":"Hello","thread":{"threadKey":""}})"},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case keeps requests()[0] and the single-request check about this case
    // alone.
    GoogleFixture f;
    f.google.on("POST", "/v1/spaces/AAA/messages", Reply::echo);
    json arguments = {{"space", "spaces/AAA"}, {"text", "Hello"}};
    if (!c.thread_key.is_null()) arguments["thread_key"] = c.thread_key;
    auto answer = f.call("chat_send_message", arguments);
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json()["summary"], "Message sent to space 'spaces/AAA'");
    ASSERT_EQ(f.google.requests().size(), 1u);
    EXPECT_EQ(f.google.requests()[0].target, c.target) << c.thread_key;
    // The body is compared byte for byte, so key order and the absence of a "thread" key when no
    // key is given both matter.
    EXPECT_EQ(f.google.requests()[0].body, c.body) << c.thread_key;
  }
}

TEST(SendMessage, AnswersWithTheCreatedMessage) {
  GoogleFixture f;
  // The reply carries its own "summary", which the tool must replace.
  f.google.on("POST", "/v1/spaces/AAA/messages",
              Reply::json(200, R"({"name":"spaces/AAA/messages/m1","text":"Hello","summary":"old"})"));
  auto answer = f.call("chat_send_message", {{"space", "spaces/AAA"}, {"text", "Hello"}});
  ASSERT_TRUE(answer.ok) << answer;
  // The answer is the created message with "summary" overwritten: "old" is gone, and name and text
  // are kept.
  EXPECT_EQ(answer.text, "{\n  \"name\": \"spaces/AAA/messages/m1\",\n  \"summary\": \"Message sent to space 'spaces/AAA'\",\n"
                         "  \"text\": \"Hello\"\n}");
}

TEST(CreateReaction, TheEmojiAlwaysGoesAsUnicode) {
  GoogleFixture f;
  f.google.on("POST", "/v1/spaces/A/messages/m1/reactions", Reply::json(200, R"({"name":"spaces/A/messages/m1/reactions/r1"})"));
  // ":smile:" is a shortcode, not an emoji character, yet it is passed on as given.
  auto answer = f.call("chat_create_reaction", {{"message", "spaces/A/messages/m1"}, {"emoji", ":smile:"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, "{\n  \"name\": \"spaces/A/messages/m1/reactions/r1\",\n"
                         "  \"summary\": \"Added :smile: reaction to message\"\n}");
  // The emoji is always placed under "unicode", with no lookup or translation of shortcodes.
  EXPECT_EQ(f.google.requests()[0].body, R"({"emoji":{"unicode":":smile:"}})");
}

TEST(ChatWrites, FailuresShowGoogleTextAndAreNeverSentAgain) {
  GoogleFixture f;
  // The send fails at the connection, with no HTTP reply at all.
  f.google.on("POST", "/v1/spaces/A/messages", Reply::dropped());
  f.google.on("POST", "/v1/spaces/A/messages/m1/reactions",
              Reply::json(409, R"({"error":{"code":409,"message":"Reaction already exists"}})"));
  EXPECT_EQ(f.call("chat_send_message", {{"space", "spaces/A"}, {"text", "x"}}).code, -32603);
  auto reaction = f.call("chat_create_reaction", {{"message", "spaces/A/messages/m1"}, {"emoji", "\U0001F44D"}});
  EXPECT_EQ(reaction.code, -32603) << reaction;
  // For a reply with an error body, the status and Google's own message are shown together.
  EXPECT_EQ(reaction.message, "Google API error (409): Reaction already exists");
  // Each write was sent exactly once, whether the connection dropped or Google returned 409, so a
  // failed write is not retried.
  EXPECT_EQ(f.google.count("POST", "/v1/spaces/A/messages"), 1u);
  EXPECT_EQ(f.google.count("POST", "/v1/spaces/A/messages/m1/reactions"), 1u);
}

}  // namespace
}  // namespace suitebridge::chat
