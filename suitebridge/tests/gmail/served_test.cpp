// Every Gmail tool once through the real program over pipes, against the fake Google. (Batches hold one
// id and searches one hit here: the program's own pauses between requests are real.)
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/served.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/gmail.hpp"

namespace suitebridge::gmail {
namespace {

using nlohmann::json;
using vexa::fake::Reply;
using namespace vexa::fake::gmail;

// Runs the built program through ServedSuitebridge against a fake Google that holds one canned
// reply per method and path, then calls every Gmail tool once in turn. Each call is checked by its
// answer's summary, or by its error code and message. The program and the fake stay the same for
// the whole table, so recorded requests build up across calls. A final send checks the full answer
// text, the MIME text that reached Google and the Authorization header.
TEST(ServedGmail, EveryToolThroughTheRealProgram) {
  vexa::fake::FakeGoogle google;
  const json m1 = message("m1", "t1", {{"Subject", "Plan"}, {"From", "bob@example.com"}, {"To", "ann@example.com"}, {"Date", "Tue"}},
                          text_part("text/plain", "Hello"), "Hello");
  google.on("GET", "/gmail/v1/users/me/messages", Reply::json(200, R"({"messages":[{"id":"m1","threadId":"t1"}],"resultSizeEstimate":1})"));
  serve_message(google, "m1", m1);
  // "gone" serves two cases: the single fetch fails with the tool's own text, while the batch
  // keeps Google's text inside its summary.
  fail_message(google, "gone");
  serve_thread(google, "t1", json{{"id", "t1"}, {"messages", {m1}}});
  google.on("GET", "/gmail/v1/users/me/messages/m1/attachments/a1", Reply::json(200, R"({"data":"SGk","size":2})"));
  google.on("POST", kSendPath, Reply::json(200, R"({"id":"s1","threadId":"t1"})"));
  google.on("POST", kDraftsPath, Reply::json(200, R"({"id":"d1"})"));
  google.on("GET", "/gmail/v1/users/me/labels", Reply::json(200, R"({"labels":[{"name":"Work","type":"user"}]})"));
  google.on("POST", "/gmail/v1/users/me/messages/m1/modify", Reply::json(200, "{}"));
  // batchModify answers 204 with no body, which the batch label tool still takes as success.
  google.on("POST", "/gmail/v1/users/me/messages/batchModify", Reply::empty(204));
  // An empty filters reply is shown as "(no filters configured)".
  google.on("GET", "/gmail/v1/users/me/settings/filters", Reply::json(200, "{}"));
  suitebridge::testing::ServedSuitebridge served(google);

  struct Case {
    const char* tool;
    json arguments;
    const char* summary;  // the answer's "summary", or the error message when `error`
    bool error = false;
  };
  const Case cases[] = {
      {"gmail_search", {{"query", "plan"}},
       "Found 1 messages:\n\n1. Subject: Plan | From: bob@example.com | Date: Tue\n   Snippet: Hello\n   ID: m1 | Thread: t1\n\n"
       "(Use gmail_get_message with the ID for full content)"},
      {"gmail_get_message", {{"message_id", "m1"}}, "From: bob@example.com | To: ann@example.com | Date: Tue\nSubject: Plan\n---\nHello"},
      {"gmail_get_message", {{"message_id", "gone"}}, "Failed to get Gmail message", true},
      {"gmail_batch_get_messages", {{"message_ids", {"gone"}}},
       "Fetched 1 messages:\n\n1. [Error] ID: gone -- Google API error (404): Requested entity was not found."},
      {"gmail_get_thread", {{"thread_id", "t1"}}, "Thread t1 (1 messages):\n\n  1. Plan | From: bob@example.com | Date: Tue"},
      {"gmail_batch_get_threads", {{"thread_ids", {"t1"}}}, "Fetched 1 threads:\n\n1. Thread t1 -- \"Plan\" (1 messages)"},
      {"gmail_get_attachment", {{"message_id", "m1"}, {"attachment_id", "a1"}},
       "Attachment retrieved (2 bytes). Message: m1, Attachment: a1"},
      {"gmail_send", {{"to", "ann@example.com"}, {"subject", "Hi"}, {"body", "Hello"}},
       "Message sent successfully. ID: s1, Thread: t1"},
      {"gmail_create_draft", {{"to", "ann@example.com"}, {"subject", "Hi"}, {"body", "Hello"}},
       "Draft created successfully. Draft ID: d1"},
      {"gmail_manage_labels", {{"action", "list"}}, "Labels:\n- Work (user)"},
      {"gmail_modify_labels", {{"message_id", "m1"}, {"add_label_ids", {"L1"}}}, "Labels modified on message m1. Added: L1"},
      {"gmail_batch_modify_labels", {{"message_ids", {"m1"}}, {"remove_label_ids", {"L1"}}},
       "Labels modified on 1 messages. Removed: L1"},
      {"gmail_manage_filters", {{"action", "list"}}, "Filters:\n  (no filters configured)"},
      {"gmail_manage_filters", {{"action", "edit"}}, "Invalid filter action 'edit'. Must be list, create, or delete.", true},
  };
  // Cases run in table order against the same program and fake.
  for (const auto& c : cases) {
    auto answer = served.call(c.tool, c.arguments);
    if (c.error) {
      EXPECT_EQ(answer.code, -32603) << c.tool << ": " << answer;
      EXPECT_EQ(answer.message, c.summary);
      // For an error, only the code and message are compared.
      continue;
    }
    ASSERT_TRUE(answer.ok) << c.tool << ": " << answer;
    EXPECT_EQ(answer.json()["summary"], c.summary) << c.tool;
  }

  // One exact text in full, and the message the program sent.
  EXPECT_EQ(served.call("gmail_send", {{"to", "ann@example.com"}, {"subject", "Hi"}, {"body", "Hello"}}).text,
            "{\n  \"messageId\": \"s1\",\n  \"status\": \"sent\",\n  \"summary\": \"Message sent successfully. ID: s1, "
            "Thread: t1\",\n  \"threadId\": \"t1\"\n}");
  // The first recorded send is the table's gmail_send case, since requests build up.
  const auto message_sent = sent_message(google.requests_to("POST", kSendPath).at(0));
  ASSERT_TRUE(message_sent.has_value());
  // Headers are joined by CRLF, From is "me", and a blank line comes before the body.
  EXPECT_EQ(message_sent->text, "MIME-Version: 1.0\r\nFrom: me\r\nTo: ann@example.com\r\nSubject: Hi\r\n"
                                "Content-Type: text/plain; charset=\"UTF-8\"\r\n\r\nHello");
  // The last request recorded carries the bearer token.
  EXPECT_EQ(google.requests().back().header("Authorization"), "Bearer served-access");
}

// The words a model writes for label visibilities, through the real program: Gmail (its contract held
// by the fake) receives its own values; another word is refused before anything is sent.
TEST(ServedGmail, VisibilityWordsReachGmailAsItsValues) {
  // Only label creation is answered, with id L9.
  vexa::fake::FakeGoogle google;
  google.on("POST", "/gmail/v1/users/me/labels", Reply::json(200, R"({"id":"L9"})"));
  suitebridge::testing::ServedSuitebridge served(google);
  // Each case pairs the words given for both visibilities with the values expected in the request
  // body: spacing, case and a "label_" prefix vary, and the message-list words come out as show or
  // hide.
  const struct {
    const char* label_list;
    const char* message_list;
    const char* sent_label_list;
    const char* sent_message_list;
  } cases[] = {
      {"show", "show", "labelShow", "show"},
      {"Show if unread", "Hidden", "labelShowIfUnread", "hide"},
      {"label_hide", "labelShow", "labelHide", "show"},
      {"HIDE", "visible", "labelHide", "show"},
  };
  for (const auto& c : cases) {
    auto answer = served.call("gmail_manage_labels", {{"action", "create"}, {"name", "Work"},
                                                      {"label_list_visibility", c.label_list},
                                                      {"message_list_visibility", c.message_list}});
    ASSERT_TRUE(answer.ok) << c.label_list << ": " << answer;
    // The body holds exactly the name and the two visibility values.
    EXPECT_EQ(json::parse(google.requests().back().body),
              (json{{"labelListVisibility", c.sent_label_list}, {"messageListVisibility", c.sent_message_list}, {"name", "Work"}}));
  }
  // Counted before the refused call, so the check below shows that it sent nothing.
  const std::size_t sent = google.requests().size();
  auto refused = served.call("gmail_manage_labels", {{"action", "create"}, {"name", "Work"}, {"label_list_visibility", "collapsed"}});
  // The message lists the accepted values and the words that map to them.
  EXPECT_EQ(refused.message, R"(label_list_visibility "collapsed" is not accepted: use labelShow, labelShowIfUnread or )"
                             "labelHide (or show, shown, visible, show if unread, unread, hide, hidden)");
  EXPECT_EQ(google.requests().size(), sent);
}

}  // namespace
}  // namespace suitebridge::gmail
