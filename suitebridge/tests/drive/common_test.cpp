// What the Drive tools share: query literals and the resolution of shortcuts.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace suitebridge::drive
