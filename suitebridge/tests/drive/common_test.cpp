// What the Drive tools share: query literals, the resolution of shortcuts and folders, listing labels
// and the query-syntax test.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "drive/common.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/drive.hpp"

namespace suitebridge::drive {
namespace {

using suitebridge::testing::GoogleFixture;
namespace fake = vexa::fake::drive;

TEST(QueryLiteral, QuotesAndEscapesTheBackslashBeforeTheQuote) {
  const std::pair<std::string, std::string> cases[] = {
      {"budget", "'budget'"},
      {"O'Brien", R"('O\'Brien')"},
      {R"(a\b)", R"('a\\b')"},
      // A trailing backslash cannot swallow the closing quote, nor a backslash undo the quote's escape.
      {R"(x\)", R"('x\\')"},
      {R"(\')", R"('\\\'')"},
      {"", "''"},
      {"line\nbreak \xC3\xA9", "'line\nbreak \xC3\xA9'"},
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(query_literal(text), literal) << text;
}

// Chains of 0 to 5 shortcuts in front of the file "f": up to four resolve, with one request per item;
// five exceed the hop limit after five requests.
TEST(ResolveShortcut, FollowsChainsUpToTheHopLimit) {
  for (int shortcuts = 0; shortcuts <= 5; ++shortcuts) {
    SCOPED_TRACE(shortcuts);
    GoogleFixture f;
    fake::serve_item(f.google, "f", R"({"id":"f","mimeType":"text/plain"})");
    for (int i = 0; i < shortcuts; ++i) {
      fake::serve_shortcut(f.google, "s" + std::to_string(i), i + 1 < shortcuts ? "s" + std::to_string(i + 1) : "f");
    }
    const std::string start = shortcuts > 0 ? "s0" : "f";
    auto resolved = resolve_shortcut(f.client, start, kHopLimit);
    if (shortcuts < 5) {
      ASSERT_TRUE(resolved.has_value()) << resolved.error().message;
      EXPECT_EQ(*resolved, "f");
      EXPECT_EQ(f.google.requests().size(), static_cast<std::size_t>(shortcuts + 1));
    } else {
      ASSERT_FALSE(resolved.has_value());
      EXPECT_EQ(resolved.error().message, "Shortcut resolution exceeded 5 hops starting from 's0'");
      EXPECT_EQ(f.google.requests().size(), 5u);
    }
    EXPECT_EQ(f.google.requests().at(0).target, fake::file_path(start) +
                                                    "?fields=id%2CmimeType%2CshortcutDetails%28targetId%2C"
                                                    "targetMimeType%29&supportsAllDrives=true");
  }
}

TEST(ResolveShortcut, GivesTheRequestedIdAndNamesTheShortcutThatLacksATarget) {
  GoogleFixture f;
  // The id given back is the one requested, whatever the reply calls itself.
  fake::serve_item(f.google, "a", R"({"id":"other","mimeType":"text/plain"})");
  EXPECT_EQ(resolve_shortcut(f.client, "a", kHopLimit).value_or("error"), "a");
  fake::serve_item(f.google, "list", R"([1,2])");
  EXPECT_EQ(resolve_shortcut(f.client, "list", kHopLimit).value_or("error"), "list");

  fake::serve_shortcut(f.google, "s0", "s1");
  for (const char* broken : {R"({"mimeType":"application/vnd.google-apps.shortcut"})",
                             R"({"mimeType":"application/vnd.google-apps.shortcut","shortcutDetails":{"targetId":5}})",
                             R"({"mimeType":"application/vnd.google-apps.shortcut","shortcutDetails":"x"})"}) {
    fake::serve_item(f.google, "s1", broken);
    auto r = resolve_shortcut(f.client, "s0", kHopLimit);
    ASSERT_FALSE(r.has_value()) << broken;
    EXPECT_EQ(r.error().message, "Shortcut 's1' is missing shortcutDetails.targetId");
  }

  f.google.clear_requests();
  auto none = resolve_shortcut(f.client, "a", 0);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "Shortcut resolution exceeded 0 hops starting from 'a'");
  // A target that cannot be a path segment is refused before it is requested.
  fake::serve_shortcut(f.google, "up", "..");
  auto up = resolve_shortcut(f.client, "up", kHopLimit);
  ASSERT_FALSE(up.has_value());
  EXPECT_EQ(up.error().message, R"(invalid URL path segment "..")");
  EXPECT_EQ(f.google.requests().size(), 1u);
}

TEST(ResolveFolder, GivesTheRequestedIdOfAFolderAndNamesWhatIsNot) {
  GoogleFixture f;
  fake::serve_folder(f.google, "d1");
  fake::serve_shortcut(f.google, "s1", "d1");
  // The reply's own id is never used: "root" comes back as "root".
  fake::serve_item(f.google, "root", R"({"id":"0AAbc","mimeType":"application/vnd.google-apps.folder"})");
  fake::serve_item(f.google, "doc", R"({"id":"doc","mimeType":"application/vnd.google-apps.document"})");
  fake::serve_item(f.google, "bare", R"({"id":"bare"})");

  EXPECT_EQ(resolve_folder(f.client, "d1").value_or("error"), "d1");
  auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].target, "/drive/v3/files/d1?fields=id%2CmimeType&supportsAllDrives=true");
  EXPECT_EQ(resolve_folder(f.client, "s1").value_or("error"), "d1");
  EXPECT_EQ(f.google.requests().size(), 5u);
  EXPECT_EQ(resolve_folder(f.client, "root").value_or("error"), "root");

  const std::pair<const char*, const char*> refused[] = {
      {"doc", "Resolved ID 'doc' (from 'doc') is not a folder; mimeType=application/vnd.google-apps.document"},
      {"bare", "Resolved ID 'bare' (from 'bare') is not a folder; mimeType="},
      {"gone", "Google API error (404): File not found: gone."},
  };
  f.google.on("GET", fake::file_path("gone"), fake::error_reply(404, "File not found: gone."));
  for (const auto& [id, message] : refused) {
    auto r = resolve_folder(f.client, id);
    ASSERT_FALSE(r.has_value()) << id;
    EXPECT_EQ(r.error().message, message);
  }
  fake::serve_shortcut(f.google, "s2", "doc");
  EXPECT_EQ(resolve_folder(f.client, "s2").error().message,
            "Resolved ID 'doc' (from 's2') is not a folder; mimeType=application/vnd.google-apps.document");
}

TEST(MimeLabel, ExactTypesThenPrefixesThenFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"application/vnd.google-apps.folder", "[Folder]"},
      {"application/vnd.google-apps.document", "[Doc]"},
      {"application/vnd.google-apps.spreadsheet", "[Sheet]"},
      {"application/vnd.google-apps.presentation", "[Slides]"},
      {"application/vnd.google-apps.form", "[Form]"},
      {"application/pdf", "[PDF]"},
      {"application/vnd.google-apps.drawing", "[Drawing]"},
      {"application/vnd.google-apps.shortcut", "[Shortcut]"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "[DOCX]"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "[XLSX]"},
      {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "[PPTX]"},
      {"image/png", "[Image]"},
      {"video/mp4", "[Video]"},
      {"audio/mpeg", "[Audio]"},
      {"text/", "[Text]"},
      {"text/csv", "[Text]"},
      // Byte for byte: no case folding, and a prefix needs its slash.
      {"IMAGE/PNG", "[File]"},
      {"image", "[File]"},
      {"Application/PDF", "[File]"},
      {"application/vnd.google-apps.folder ", "[File]"},
      {"application/json", "[File]"},
      {"", "[File]"},
  };
  for (const auto& [type, label] : cases) EXPECT_EQ(mime_label(type), label) << type;
}

const std::pair<const char*, bool> kQuerySyntaxCases[] = {
    {"quarterly budget", false},
    {"name contains 'budget'", true},
    {"NAME = 'x'", true},
    {"size > 100", true},
    {"trashed=false", true},
    {"'abc' in parents", true},
    {"sharedwithme", true},
    {"a=b", false},  // no quote and no digit after the operator
    {"what contains sugar", true},
    {"modifiedTime", true},
    {"mimeType != 'x'", true},
    {"starred = TRUE", true},
    {"fulltext   contains x", true},
    {"name contains\n'x'", true},
    {"uncontained words", false},
    {"", false},
    // Word characters, boundaries and digits are Unicode's: an accented letter joins a word, and a
    // digit of another script is a digit.
    {"\xC3\xA9" "contains", false},
    {"contains\xC3\xA9", false},
    {"size > \xD9\xA3", true},
    {"caf\xC3\xA9 = 'x'", true},
};

TEST(QuerySyntax, TellsDriveQueriesFromPlainWords) {
  for (const auto& [text, expected] : kQuerySyntaxCases) EXPECT_EQ(looks_like_query(text), expected) << text;
}

// The compiled patterns are shared by every call: several threads test at once.
TEST(QuerySyntax, IsSafeFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&wrong, t] {
      for (int round = 0; round < 200; ++round) {
        for (const auto& [text, expected] : kQuerySyntaxCases) wrong[t] += looks_like_query(text) != expected;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace suitebridge::drive
