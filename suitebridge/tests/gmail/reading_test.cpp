// The reading tools through the server's request handler: search, messages, threads and attachments,
// their failure texts, per-id failures inside batch answers, the bounds and the pauses between requests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/gmail.hpp"

namespace suitebridge::gmail {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
using namespace vexa::fake::gmail;
using std::chrono::milliseconds;

// Tests that drive each Gmail reading tool through the fixture's `call`, against a fake Google
// that holds one canned reply per method and path. Each test then checks the answer's text or
// JSON, the recorded requests and the pauses the fixture recorded. Search makes one listing
// request, then one metadata request per usable id. The batch tools make one full-format request
// per usable id. A failing single-item tool answers with error -32603 and a fixed text, while a
// batch answer keeps each failure as an entry of its own. Each test builds a fresh GoogleFixture,
// so requests from one test never reach another.
constexpr const char* kMessagesPath = "/gmail/v1/users/me/messages";
// Appended to each per-hit request of a search: only Subject, From and Date are asked for, which
// is why search entries carry no "to".
constexpr const char* kMetadataQuery = "?format=metadata&metadataHeaders=Subject&metadataHeaders=From&metadataHeaders=Date";

// Every message built here sits in thread t1, has four headers and one text/plain part, and has
// the snippet "snippet of <id>" that the search and message views show.
json plain_message(const std::string& id, const std::string& subject, const std::string& text = "Body text") {
  return message(id, "t1", {{"Subject", subject}, {"From", "bob@example.com"}, {"To", "ann@example.com"}, {"Date", "Tue"}},
                 text_part("text/plain", text), "snippet of " + id);
}

// Flattens the recorded requests to "METHOD target" strings, with the query string included, so
// the order, paths and parameters are all compared at once.
std::vector<std::string> targets(const GoogleFixture& f) {
  std::vector<std::string> out;
  for (const auto& r : f.google.requests()) out.push_back(r.method + " " + r.target);
  return out;
}

TEST(Search, ListsEntriesWithTheirHeadersAndKeepsGoingPastAFailedOne) {
  GoogleFixture f;
  // The listing's resultSizeEstimate and nextPageToken come back unchanged in the answer; m3's
  // listing entry has no threadId.
  f.google.on("GET", kMessagesPath, Reply::json(200, R"({"messages": [{"id": "m1", "threadId": "t1"},
      {"id": "m2", "threadId": "t2"}, {"id": "m3"}], "resultSizeEstimate": 42, "nextPageToken": "page-2"})"));
  serve_message(f.google, "m1", plain_message("m1", "First"));
  // m2's fetch fails, yet the search still succeeds: its entry shrinks to the id and threadId from
  // the listing.
  fail_message(f.google, "m2");
  serve_message(f.google, "m3", plain_message("m3", "Third"));
  auto answer = f.call("gmail_search", {{"query", "from:bob is:unread"}});
  ASSERT_TRUE(answer.ok) << answer;
  // Each entry's threadId comes from the listing, not from the fetched message: m3's message is in
  // t1, but its listing entry has none, so "" is shown.
  EXPECT_EQ(answer.text, R"json({
  "messages": [
    {
      "date": "Tue",
      "from": "bob@example.com",
      "id": "m1",
      "snippet": "snippet of m1",
      "subject": "First",
      "threadId": "t1"
    },
    {
      "id": "m2",
      "threadId": "t2"
    },
    {
      "date": "Tue",
      "from": "bob@example.com",
      "id": "m3",
      "snippet": "snippet of m3",
      "subject": "Third",
      "threadId": ""
    }
  ],
  "nextPageToken": "page-2",
  "resultSizeEstimate": 42,
  "summary": "Found 3 messages:\n\n1. Subject: First | From: bob@example.com | Date: Tue\n   Snippet: snippet of m1\n   ID: m1 | Thread: t1\n\n2. ID: m2 | Thread: t2\n\n3. Subject: Third | From: bob@example.com | Date: Tue\n   Snippet: snippet of m3\n   ID: m3 | Thread: \n\n(Use gmail_get_message with the ID for full content)"
})json");
  // The query is form-encoded (':' becomes %3A, a space becomes '+'), and maxResults defaults to
  // 10 when no max_results is given.
  EXPECT_EQ(targets(f), (std::vector<std::string>{
                            "GET /gmail/v1/users/me/messages?q=from%3Abob+is%3Aunread&maxResults=10",
                            std::string("GET /gmail/v1/users/me/messages/m1") + kMetadataQuery,
                            std::string("GET /gmail/v1/users/me/messages/m2") + kMetadataQuery,
                            std::string("GET /gmail/v1/users/me/messages/m3") + kMetadataQuery,
                        }));
  // Three metadata fetches give two 50 ms pauses, so the pause comes between consecutive fetches
  // and not after the listing.
  EXPECT_EQ(f.pauses(), (std::vector<milliseconds>{milliseconds(50), milliseconds(50)}));
}

TEST(Search, WithoutHitsAndTheBoundOfMaxResults) {
  struct Case {
    json arguments;
    const char* max_results;
  };
  // An absent max_results gives 10, a value inside the range is sent as given, and 100000 is cut
  // down to 500.
  const std::vector<Case> cases = {
      {{{"query", "x"}}, "10"},
      {{{"query", "x"}, {"max_results", 3}}, "3"},
      {{{"query", "x"}, {"max_results", 500}}, "500"},
      {{{"query", "x"}, {"max_results", 100000}}, "500"},  // the API's most
  };
  for (const auto& c : cases) {
    GoogleFixture f;
    // An empty reply counts as no hits: an empty list, an estimate of 0, a summary without the
    // closing hint, and no per-hit requests.
    f.google.on("GET", kMessagesPath, Reply::json(200, "{}"));
    auto answer = f.call("gmail_search", c.arguments);
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json(), json::parse(R"({"messages": [], "resultSizeEstimate": 0, "summary": "Found 0 messages:\n"})"));
    EXPECT_EQ(f.google.requests().at(0).target, std::string("/gmail/v1/users/me/messages?q=x&maxResults=") + c.max_results);
    EXPECT_EQ(f.google.requests().size(), 1u);
  }
}

// An entry whose id cannot be a path segment is listed short, without a request.
TEST(Search, EntriesWithoutAUsableIdAreListedShort) {
  GoogleFixture f;
  // The first entry has no id and the second has "..", which cannot be a path segment; the
  // estimate arrives as a string.
  f.google.on("GET", kMessagesPath, Reply::json(200, R"({"messages": [{"threadId": "t9"}, {"id": ".."}], "resultSizeEstimate": "2"})"));
  auto answer = f.call("gmail_search", {{"query", "x"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["summary"], "Found 2 messages:\n\n1. ID:  | Thread: t9\n\n2. ID: .. | Thread: \n\n"
                                      "(Use gmail_get_message with the ID for full content)");
  // Short entries are returned as listed, without any header fields added.
  EXPECT_EQ(answer.json()["messages"], json::parse(R"([{"threadId": "t9"}, {"id": ".."}])"));
  // A string estimate is not taken over, so the answer reports 0, while the summary still counts
  // the two entries.
  EXPECT_EQ(answer.json()["resultSizeEstimate"], 0);
  EXPECT_EQ(f.google.requests().size(), 1u);
}

// The four tools with a failure text of their own show it alone, whatever Google said.
TEST(Reading, FailureTextsStandAlone) {
  struct Case {
    const char* tool;
    json arguments;
    const char* text;
  };
  // Each tool's own text replaces Google's 404 body completely.
  const std::vector<Case> cases = {
      {"gmail_search", {{"query", "x"}}, "Gmail search failed"},
      {"gmail_get_message", {{"message_id", "m1"}}, "Failed to get Gmail message"},
      {"gmail_get_thread", {{"thread_id", "t1"}}, "Failed to get Gmail thread"},
      {"gmail_get_attachment", {{"message_id", "m1"}, {"attachment_id", "a1"}}, "Failed to get Gmail attachment"},
  };
  for (const auto& c : cases) {
    GoogleFixture f;
    // The fallback answers every request with 404, whatever its path, so each tool fails on its
    // first request.
    f.google.set_fallback([](const auto&) { return Reply::json(404, kNotFound); });
    auto answer = f.call(c.tool, c.arguments);
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, c.text);
    // The error carries no data, so the text from Google goes nowhere.
    EXPECT_FALSE(answer.has_data);
    // A single request means the failure is not retried.
    EXPECT_EQ(f.google.requests().size(), 1u);
  }
}

TEST(GetMessage, TheViewOfTheFullMessage) {
  GoogleFixture f;
  serve_message(f.google, "m1", plain_message("m1", "Hello"));
  auto answer = f.call("gmail_get_message", {{"message_id", "m1"}});
  ASSERT_TRUE(answer.ok) << answer;
  // Keys come out sorted and indented by two spaces; gmail_url ends with the message id.
  EXPECT_EQ(answer.text, R"({
  "body": "Body text",
  "date": "Tue",
  "from": "bob@example.com",
  "gmail_url": "https://mail.google.com/mail/u/0/#all/m1",
  "id": "m1",
  "labelIds": [
    "INBOX"
  ],
  "snippet": "snippet of m1",
  "subject": "Hello",
  "summary": "From: bob@example.com | To: ann@example.com | Date: Tue\nSubject: Hello\n---\nBody text",
  "threadId": "t1",
  "to": "ann@example.com"
})");
  // A single message is fetched with format=full, unlike the metadata fetches of a search.
  EXPECT_EQ(f.google.requests().at(0).target, "/gmail/v1/users/me/messages/m1?format=full");
}

// Every id of a path is one encoded segment; one that cannot be a segment is refused before any request.
TEST(Reading, IdsCannotChangeTheRequestPath) {
  GoogleFixture f;
  // '/' and '?' are percent-encoded, so the id stays one segment in both the request path and
  // gmail_url.
  serve_message(f.google, "a/b?c", plain_message("a/b?c", "Odd"));
  auto odd = f.call("gmail_get_message", {{"message_id", "a/b?c"}});
  ASSERT_TRUE(odd.ok) << odd;
  EXPECT_EQ(f.google.requests().at(0).path, "/gmail/v1/users/me/messages/a%2Fb%3Fc");
  EXPECT_EQ(odd.json()["gmail_url"], "https://mail.google.com/mail/u/0/#all/a%2Fb%3Fc");

  // Cleared so that the final check sees only the refused calls below.
  f.google.clear_requests();
  // "..", "." and "" are refused as segments, in either id of an attachment call.
  const std::vector<std::pair<const char*, json>> calls = {
      {"gmail_get_message", {{"message_id", ".."}}},
      {"gmail_get_thread", {{"thread_id", "."}}},
      {"gmail_get_attachment", {{"message_id", "m1"}, {"attachment_id", ""}}},
      {"gmail_get_attachment", {{"message_id", ".."}, {"attachment_id", "a1"}}},
  };
  for (const auto& [tool, arguments] : calls) {
    auto refused = f.call(tool, arguments);
    EXPECT_EQ(refused.code, -32603) << refused;
    EXPECT_TRUE(refused.message.starts_with("invalid URL path segment ")) << refused.message;
  }
  // Refusal happens before sending: not one of the four calls reached Google.
  EXPECT_TRUE(f.google.requests().empty());
}

TEST(BatchGetMessages, AFailingIdIsReportedInsideTheAnswer) {
  GoogleFixture f;
  serve_message(f.google, "m1", plain_message("m1", "One"));
  fail_message(f.google, "m2");
  serve_message(f.google, "m3", message("m3", "t3", {{"From", "eve@example.com"}}, text_part("text/plain", "x")));
  // Three usable ids and "..", which is refused as a segment, as the last one.
  auto answer = f.call("gmail_batch_get_messages", {{"message_ids", {"m1", "m2", "m3", ".."}}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  // The count of 4 includes failures, and an error line carries Google's own text, unlike the
  // single-message tool; m3 has no Subject or Date, so both are empty.
  EXPECT_EQ(result["summary"],
            "Fetched 4 messages:\n\n"
            "1. Subject: One | From: bob@example.com | Date: Tue\n"
            "2. [Error] ID: m2 -- Google API error (404): Requested entity was not found.\n"
            "3. Subject:  | From: eve@example.com | Date: \n"
            "4. [Error] ID: .. -- invalid URL path segment \"..\"");
  ASSERT_EQ(result["messages"].size(), 4u);
  EXPECT_EQ(result["messages"][0]["subject"], "One");
  EXPECT_EQ(result["messages"][1],
            json::parse(R"({"id": "m2", "error": "Failed to fetch message: Google API error (404): Requested entity was not found."})"));
  EXPECT_EQ(result["messages"][2]["body"], "x");
  // The refused id still gets an error entry, with the segment error as its reason.
  EXPECT_EQ(result["messages"][3], json::parse(R"({"id": "..", "error": "Failed to fetch message: invalid URL path segment \"..\""})"));
  // One request per usable id, in order, 100 ms apart.
  EXPECT_EQ(targets(f), (std::vector<std::string>{"GET /gmail/v1/users/me/messages/m1?format=full",
                                                  "GET /gmail/v1/users/me/messages/m2?format=full",
                                                  "GET /gmail/v1/users/me/messages/m3?format=full"}));
  // Four ids give three pauses, one fewer than the ids: the refused id counts, though it sends
  // nothing.
  EXPECT_EQ(f.pauses(), std::vector<milliseconds>(3, milliseconds(100)));
}

TEST(BatchReaders, EmptyListsAndTooManyIdsSendNothing) {
  // 101 ids, one over the bound of 100; their values do not matter since nothing is sent.
  const std::vector<json> hundred_and_one(101, "m");
  struct Case {
    const char* tool;
    json arguments;
    bool ok;
    const char* text;
  };
  // Empty lists succeed with a summary and an empty list, while too many ids fail with -32603 and
  // a text naming the count.
  const std::vector<Case> cases = {
      {"gmail_batch_get_messages", {{"message_ids", json::array()}}, true,
       R"({"messages":[],"summary":"No messages requested."})"},
      {"gmail_batch_get_threads", {{"thread_ids", json::array()}}, true, R"({"summary":"No threads requested.","threads":[]})"},
      {"gmail_batch_get_messages", {{"message_ids", hundred_and_one}}, false,
       "Too many message IDs: 101 given, at most 100 per call. Split them into several calls."},
      {"gmail_batch_get_threads", {{"thread_ids", hundred_and_one}}, false,
       "Too many thread IDs: 101 given, at most 100 per call. Split them into several calls."},
  };
  for (const auto& c : cases) {
    GoogleFixture f;
    auto answer = f.call(c.tool, c.arguments);
    if (c.ok) {
      ASSERT_TRUE(answer.ok) << answer;
      EXPECT_EQ(answer.json(), json::parse(c.text));
    } else {
      EXPECT_EQ(answer.code, -32603) << answer;
      EXPECT_EQ(answer.message, c.text);
    }
    // Neither an empty list nor an oversized one makes any request.
    EXPECT_TRUE(f.google.requests().empty()) << c.tool;
  }
}

TEST(GetThread, TheViewsOfItsMessages) {
  GoogleFixture f;
  serve_thread(f.google, "t1", json{{"id", "t1"}, {"messages", {plain_message("m1", "Plan"), plain_message("m2", "Re: Plan", "Yes")}}});
  auto answer = f.call("gmail_get_thread", {{"thread_id", "t1"}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  // Thread lines are indented by two spaces and show the subject without a "Subject:" label.
  EXPECT_EQ(result["summary"], "Thread t1 (2 messages):\n\n  1. Plan | From: bob@example.com | Date: Tue\n"
                               "  2. Re: Plan | From: bob@example.com | Date: Tue");
  EXPECT_EQ(result["threadId"], "t1");
  ASSERT_EQ(result["messages"].size(), 2u);
  EXPECT_EQ(result["messages"][1]["body"], "Yes");
  // The answer holds exactly threadId, messages and summary.
  EXPECT_EQ(result.size(), 3u);
  EXPECT_EQ(f.google.requests().at(0).target, "/gmail/v1/users/me/threads/t1?format=full");

  // A reply without messages or id: none listed, and the id asked for.
  serve_thread(f.google, "t2", json{{"messages", "none"}});
  EXPECT_EQ(f.call("gmail_get_thread", {{"thread_id", "t2"}}).text,
            "{\n  \"messages\": [],\n  \"summary\": \"Thread t2 (0 messages):\\n\",\n  \"threadId\": \"t2\"\n}");
}

TEST(BatchGetThreads, LinesPerThreadAndFailuresInside) {
  GoogleFixture f;
  serve_thread(f.google, "t1", json{{"id", "t1"}, {"messages", {plain_message("m1", "Plan"), plain_message("m2", "Re: Plan")}}});
  fail_thread(f.google, "t2");
  // t3's reply has a different id and no messages.
  serve_thread(f.google, "t3", json{{"id", "other"}});
  auto answer = f.call("gmail_batch_get_threads", {{"thread_ids", {"t1", "t2", "t3"}}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  // Each line shows the requested id and the first message's subject, or "(no subject)" when there
  // is none; a failure shows the tool's own failure text, not Google's.
  EXPECT_EQ(result["summary"], "Fetched 3 threads:\n\n"
                               "1. Thread t1 -- \"Plan\" (2 messages)\n"
                               "2. Thread t2 -- [Error: Failed to get Gmail thread]\n"
                               "3. Thread t3 -- \"(no subject)\" (0 messages)");
  ASSERT_EQ(result["threads"].size(), 3u);
  EXPECT_EQ(result["threads"][0]["threadId"], "t1");
  EXPECT_EQ(result["threads"][1], json::parse(R"({"threadId": "t2", "error": "Failed to fetch thread: Failed to get Gmail thread"})"));
  // The entry's threadId comes from the reply ("other"), while the summary line uses the requested
  // t3.
  EXPECT_EQ(result["threads"][2]["threadId"], "other");
  // Three thread ids give two 100 ms pauses, one fewer than the ids.
  EXPECT_EQ(f.pauses(), std::vector<milliseconds>(2, milliseconds(100)));
}

TEST(GetAttachment, TheReplyWithASummary) {
  GoogleFixture f;
  // The attachment id "a+1" is sent encoded, with '+' as %2B.
  const char* path = "/gmail/v1/users/me/messages/m1/attachments/a%2B1";
  // The reply's own "summary" is to be replaced, while data and size pass through.
  f.google.on("GET", path, Reply::json(200, R"({"data": "SGk_-w", "size": 4, "summary": "old"})"));
  auto answer = f.call("gmail_get_attachment", {{"message_id", "m1"}, {"attachment_id", "a+1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"({
  "data": "SGk_-w",
  "size": 4,
  "summary": "Attachment retrieved (4 bytes). Message: m1, Attachment: a+1"
})");
  EXPECT_EQ(f.google.requests().at(0).target, path);

  // A negative size is reported as 0 bytes.
  f.google.on("GET", path, Reply::json(200, R"({"data": "", "size": -3})"));
  EXPECT_EQ(f.call("gmail_get_attachment", {{"message_id", "m1"}, {"attachment_id", "a+1"}}).json()["summary"],
            "Attachment retrieved (0 bytes). Message: m1, Attachment: a+1");
}

// The data goes back inline as base64: past 5 MiB of it the answer could not carry it, and the call says
// so, as a Chat attachment's download does.
TEST(GetAttachment, AtMostFiveMebibytes) {
  // 5 MiB, that is 5 × 1024 × 1024 bytes.
  constexpr std::size_t kLimit = 5242880;
  // Builds base64-length text for a byte count: 4 characters per full 3 bytes, then 2 or 3 more
  // for a remainder of 1 or 2, padded with '=' up to 4 when asked; for example, 4 bytes give 4 + 2
  // characters, plus "==" when padded.
  const auto data_of = [](std::size_t bytes, bool padded) {
    std::string data(bytes / 3 * 4, 'A');
    if (bytes % 3 != 0) data += std::string(bytes % 3 + 1, 'A') + (padded ? std::string(3 - bytes % 3, '=') : "");
    return data;
  };
  // kLimit leaves a remainder of 2 (unpadded), kLimit − 1 a remainder of 1 (padded) and kLimit − 2
  // none, so exactly 5 MiB still fits, with or without padding; these replies have no "size"
  // field.
  const std::pair<std::size_t, bool> fits[] = {{kLimit, false}, {kLimit - 1, true}, {kLimit - 2, false}};
  // kLimit + 1 leaves no remainder, so the padded flag changes nothing and both texts are equal;
  // kLimit + 2 leaves a remainder of 1, padded.
  const std::pair<std::size_t, bool> too_large[] = {{kLimit + 1, false}, {kLimit + 1, true}, {kLimit + 2, true}};
  GoogleFixture f;
  const char* path = "/gmail/v1/users/me/messages/m1/attachments/a1";
  // One fixture serves every case; the path's reply is registered again before each call.
  for (const auto& [bytes, padded] : fits) {
    f.google.on("GET", path, Reply::json(200, json{{"data", data_of(bytes, padded)}}.dump()));
    EXPECT_TRUE(f.call("gmail_get_attachment", {{"message_id", "m1"}, {"attachment_id", "a1"}}).ok) << bytes;
  }
  for (const auto& [bytes, padded] : too_large) {
    f.google.on("GET", path, Reply::json(200, json{{"data", data_of(bytes, padded)}, {"size", bytes}}.dump()));
    auto answer = f.call("gmail_get_attachment", {{"message_id", "m1"}, {"attachment_id", "a1"}});
    EXPECT_EQ(answer.code, -32603) << bytes;
    // The message names the attachment id and the limit in bytes.
    EXPECT_EQ(answer.message, "Attachment 'a1' is larger than 5242880 bytes (5 MiB), more than one answer can carry");
  }
}

}  // namespace
}  // namespace suitebridge::gmail
