// chat_search: the walk over the spaces in groups of five, its two stop rules, the warning after the
// sixth failing space, and matching regardless of case.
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

// Spaces S1 ... Sn named "Space i".
json numbered_spaces(int n) {
  // Builds S1 through Sn, each with a displayName, so summaries show "Space i".
  json spaces = json::array();
  for (int i = 1; i <= n; ++i) spaces.push_back({{"name", "spaces/S" + std::to_string(i)}, {"displayName", "Space " + std::to_string(i)}});
  return spaces;
}

// The spaces whose messages were asked for, in order ("S3").
std::vector<std::string> asked_spaces(const vexa::fake::FakeHttpServer& google) {
  // Only per-space message requests begin with "/v1/spaces/"; the listing "/v1/spaces" does not,
  // so it is skipped.
  std::vector<std::string> asked;
  for (const auto& request : google.requests()) {
    // 11 characters are cut for "/v1/spaces/" and 9 for "/messages": "/v1/spaces/S3/messages" has
    // 22 characters, so substr(11, 2) gives "S3".
    if (request.path.starts_with("/v1/spaces/")) asked.push_back(request.path.substr(11, request.path.size() - 11 - 9));
  }
  return asked;
}

TEST(ChatSearch, FindsMessagesRegardlessOfCase) {
  GoogleFixture f;
  // The entry without a name and the number 7 are never asked for messages, which leaves three
  // requests in total.
  fake::serve_spaces(f.google, R"([{"name":"spaces/A","displayName":"Team"},{"name":"spaces/B"},{"displayName":"no name"},7])");
  fake::serve_messages(f.google, "spaces/A", R"([
      {"name":"spaces/A/messages/1","text":"Plans for the \u00e9t\u00e9 offsite","sender":{"displayName":"Ann"}},
      {"name":"spaces/A/messages/2","text":"nothing here"}])");
  fake::serve_messages(f.google, "spaces/B", R"([{"name":"spaces/B/messages/3","text":"\u00c9T\u00c9\nagain"}])");
  // The query "ÉTÉ" must match "été" in A and "ÉTÉ" in B, so case folding has to cover non-ASCII
  // letters.
  auto answer = f.call("chat_search", {{"query", "\u00c9T\u00c9"}});
  ASSERT_TRUE(answer.ok) << answer;
  // Each hit is copied with "_spaceName" added: "Team", or "Unknown" for spaces/B, which has no
  // displayName. In the summary preview the newline becomes a space, and a missing sender reads
  // "Unknown".
  EXPECT_EQ(answer.text, R"json({
  "messages": [
    {
      "_spaceName": "Team",
      "name": "spaces/A/messages/1",
      "sender": {
        "displayName": "Ann"
      },
      "text": "Plans for the été offsite"
    },
    {
      "_spaceName": "Unknown",
      "name": "spaces/B/messages/3",
      "text": "ÉTÉ\nagain"
    }
  ],
  "query": "ÉTÉ",
  "resultCount": 2,
  "summary": "Found 2 messages matching 'ÉTÉ':\n1. Space: Team -- Ann: Plans for the été offsite\n2. Space: Unknown -- Unknown: ÉTÉ again"
})json");
  const auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 3u);
  // Both the listing and each space's messages use pageSize=50, newest first.
  EXPECT_EQ(seen[0].target, "/v1/spaces?pageSize=50");
  EXPECT_EQ(seen[1].target, "/v1/spaces/A/messages?pageSize=50&orderBy=createTime+desc");
  EXPECT_EQ(seen[2].target, "/v1/spaces/B/messages?pageSize=50&orderBy=createTime+desc");
}

// The limit is looked at before each space and each message; the spaces after it are not asked.
TEST(ChatSearch, StopsAtTheLimit) {
  GoogleFixture f;
  // Twelve spaces each hold two hits and one miss, far more than the limit.
  fake::serve_spaces(f.google, numbered_spaces(12).dump());
  for (int i = 1; i <= 12; ++i) {
    fake::serve_messages(f.google, "spaces/S" + std::to_string(i), R"([{"text":"a hit"},{"text":"another hit"},{"text":"miss"}])");
  }
  auto answer = f.call("chat_search", {{"query", "HIT"}, {"max_results", 3}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  EXPECT_EQ(result["resultCount"], 3);
  EXPECT_EQ(result["summary"], "Found 3 messages matching 'HIT':\n1. Space: Space 1 -- Unknown: a hit\n"
                               "2. Space: Space 1 -- Unknown: another hit\n3. Space: Space 2 -- Unknown: a hit");
  EXPECT_FALSE(result.contains("warning"));
  // S1 gives two hits and S2 the third. The limit is then reached before S3, so S3 to S12 are
  // never asked.
  EXPECT_EQ(asked_spaces(f.google), (std::vector<std::string>{"S1", "S2"}));

  // No limit at all: only the listing is sent.
  f.google.clear_requests();
  // A limit of 0 is reached before the first space.
  auto none = f.call("chat_search", {{"query", "hit"}, {"max_results", 0}});
  ASSERT_TRUE(none.ok) << none;
  EXPECT_EQ(none.text, "{\n  \"messages\": [],\n  \"query\": \"hit\",\n  \"resultCount\": 0,\n"
                       "  \"summary\": \"Found 0 messages matching 'hit':\"\n}");
  // Only the listing request is made when max_results is 0.
  EXPECT_EQ(f.google.requests().size(), 1u);
}

// An empty query matches every message, a value that is no object included (without "_spaceName").
TEST(ChatSearch, AnEmptyQueryCollectsEverything) {
  GoogleFixture f;
  fake::serve_spaces(f.google, R"([{"name":"spaces/A","displayName":"Team"}])");
  // The middle entry is a plain string, not an object.
  fake::serve_messages(f.google, "spaces/A", R"([{"text":"newest"},"odd",{"sender":{"displayName":"Bo"}}])");
  auto answer = f.call("chat_search", {{"query", ""}});
  ASSERT_TRUE(answer.ok) << answer;
  const json result = answer.json();
  // The string "odd" is returned as is, with no "_spaceName", and its summary line names the space
  // "Unknown" even though it came from Team.
  EXPECT_EQ(result["messages"], json::parse(R"([{"_spaceName":"Team","text":"newest"},"odd",{"_spaceName":"Team","sender":{"displayName":"Bo"}}])"));
  EXPECT_EQ(result["summary"], "Found 3 messages matching '':\n1. Space: Team -- Unknown: newest\n"
                               "2. Space: Unknown -- Unknown: \n3. Space: Team -- Bo: ");
}

TEST(ChatSearch, PreviewsAreCutOnACharacterBoundary) {
  GoogleFixture f;
  fake::serve_spaces(f.google, R"([{"name":"spaces/A","displayName":"Team"}])");
  // 79 bytes of x come before the three-byte €, so a byte cut just past them would split it.
  fake::serve_messages(f.google, "spaces/A", json::array({{{"text", std::string(79, 'x') + "\u20ac tail"}}}).dump());
  auto answer = f.call("chat_search", {{"query", "tail"}});
  ASSERT_TRUE(answer.ok) << answer;
  // The expected preview keeps exactly the 79 x's, dropping the € and everything after it.
  EXPECT_EQ(answer.json()["summary"], "Found 1 messages matching 'tail':\n1. Space: Team -- Unknown: " + std::string(79, 'x'));
}

// Five failing spaces are skipped silently; the sixth ends the walk with a warning, keeping what was
// found before it.
TEST(ChatSearch, TheSixthFailingSpaceEndsTheWalk) {
  // 5 failures stay below the stop rule, 6 hit it exactly, and 8 show that the spaces after the
  // sixth are never asked.
  for (int failing : {5, 6, 8}) {
    GoogleFixture f;
    fake::serve_spaces(f.google, numbered_spaces(12).dump());
    fake::serve_messages(f.google, "spaces/S1", R"([{"text":"found it"}])");
    // S2 through S(1+failing) fail, right after S1's single hit.
    for (int i = 2; i <= 1 + failing; ++i) fake::fail_messages(f.google, "spaces/S" + std::to_string(i));
    for (int i = 2 + failing; i <= 12; ++i) fake::serve_messages(f.google, "spaces/S" + std::to_string(i), R"([{"text":"found more"}])");
    auto answer = f.call("chat_search", {{"query", "found"}});
    ASSERT_TRUE(answer.ok) << answer;
    const json result = answer.json();
    if (failing == 5) {
      EXPECT_FALSE(result.contains("warning"));
      // S2 to S6 fail, so the hit in S1 and one each from S7 to S12 give 1 + 6 = 7.
      EXPECT_EQ(result["resultCount"], 7);  // S1 and S7 ... S12
      EXPECT_EQ(asked_spaces(f.google).size(), 12u);
    } else {
      EXPECT_EQ(result["warning"], "Search aborted early after 6 space errors. Results may be partial.") << failing;
      // The walk stops at S7, the sixth failure, so only S1's hit remains. With 8 failing, S8 and
      // S9 are never reached.
      EXPECT_EQ(result["resultCount"], 1);
      EXPECT_EQ(result["messages"][0]["text"], "found it");
      EXPECT_EQ(asked_spaces(f.google).size(), 7u) << failing;  // S1, then six failures
    }
  }
}

TEST(ChatSearch, AFailedListingOfSpaces) {
  GoogleFixture f;
  // A 403 on the listing itself, not on a single space.
  f.google.on("GET", "/v1/spaces", Reply::json(403, R"({"error":{"code":403,"message":"Chat API disabled"}})"));
  auto answer = f.call("chat_search", {{"query", "x"}});
  EXPECT_EQ(answer.code, -32603) << answer;
  // Unlike the writes, this failure shows a fixed message rather than Google's error text.
  EXPECT_EQ(answer.message, "Failed to list spaces for search");
}

}  // namespace
}  // namespace suitebridge::chat
