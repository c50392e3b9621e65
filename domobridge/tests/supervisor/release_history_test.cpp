// The Core release history: version arithmetic, HTML to text, the change scans of release bodies and
// blog pages, and the gathering of every monthly release from the fake GitHub and blog.
#include <chrono>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config.hpp"
#include "tools/supervisor/updates.hpp"
#include "vexa/fake/web.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Json = nlohmann::ordered_json;
namespace updates = tools::updates;

// Tests the release-history helpers of tools::updates: version parsing, choosing the monthly
// releases between an installed and a latest version, HTML to plain text, and the breaking-change
// scans of release bodies and blog pages. The History fixture runs collect_core_release_notes
// against FakeWeb through OutsideServices, checking result order, the blog-or-body source choice,
// truncation, refused redirects, the twelve-month cap and per-request time limits. This helper
// renders a parsed version as space-separated numbers, or "none" when parsing fails, so the parse
// cases can be compared as text.
std::string versions(std::optional<std::vector<std::uint32_t>> v) {
  if (!v) return "none";
  std::string s;
  for (auto n : *v) s += (s.empty() ? "" : " ") + std::to_string(n);
  return s;
}

// Parts are dot-separated unsigned numbers that fit in 32 bits, each allowed one leading '+';
// suffixes, a 'v' prefix, empty parts, a trailing dot, empty text, 4294967296, "++" and negative
// parts all fail.
TEST(ParseVersion, Forms) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024.11.3", "2024 11 3"}, {"2024.1", "2024 1"},      {"+1.+2", "1 2"},      {"4294967295", "4294967295"},
      {"2024.1.0b3", "none"},     {"v2024.1", "none"},       {"2024..1", "none"},   {"2024.1.", "none"},
      {"", "none"},               {"4294967296", "none"},    {"++1", "none"},       {"1.-2", "none"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(versions(updates::parse_version(text)), expected) << text;
}

// The result is the .0 release of each month after the installed one, up to and including the
// latest one's month: 2024.11.3 to 2025.2.1 gives three versions, and the same month gives none.
TEST(VersionsToCheck, MonthsAfterTheInstalledOne) {
  EXPECT_THAT(updates::versions_to_check("2024.11.3", "2025.2.1"), ElementsAre("2024.12.0", "2025.1.0", "2025.2.0"));
  EXPECT_THAT(updates::versions_to_check("2024.2.0", "2024.2.5"), IsEmpty());
  // The cap keeps the first twelve months: from 2022.1.0 it runs 2022.2.0 through 2023.1.0, well
  // short of 2024.6.0.
  const auto twelve = updates::versions_to_check("2022.1.0", "2024.6.0");
  ASSERT_EQ(twelve.size(), 12u);
  EXPECT_EQ(twelve.front(), "2022.2.0");
  EXPECT_EQ(twelve.back(), "2023.1.0");
  // An unparsable installed version leaves only the latest version's month; an unparsable or
  // single-part latest version gives nothing, and a year boundary rolls 2024.12 over to 2025.1.0.
  EXPECT_THAT(updates::versions_to_check("dev", "2024.6.1"), ElementsAre("2024.6.0"));
  EXPECT_THAT(updates::versions_to_check("2024.5.0", "2024.6.0b1"), IsEmpty());
  EXPECT_THAT(updates::versions_to_check("2024.5.0", "2024"), IsEmpty());
  EXPECT_THAT(updates::versions_to_check("2024.12.0", "2025.1.0"), ElementsAre("2025.1.0"));
}

// Entities stay as written, a '<' that opens no tag stays as text, whitespace runs collapse, more
// than one blank line shrinks to one, tags match in any case and with attributes or a newline
// before '>', and the result is trimmed.
TEST(HtmlToPlainText, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"<p>word  <b>bold</b></p><ul><li>a</li></ul>", "word bold\n\n- a\n-"},
      {"a &amp; b", "a &amp; b"},
      {"one<br/>two", "one\ntwo"},
      {"x < y and more", "x < y and more"},
      {"a<b>c</b> < d", "ac < d"},
      {"a\n\n\nb", "a\n\nb"},
      {"  <P CLASS='x'>Up</P>\t", "Up"},
      {"<li\n>item", "- item"},
      {"", ""},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(updates::html_to_plain_text(html), text) << html;
}

// The marker matches in any case and is removed with its leading space; the integration comes from
// a "[X docs]" or "[X documentation]" link, or is "unknown". A leading "- ", "* " or "--* " is
// stripped, but an indented line keeps its dash. A line that is only the marker, or has no marker,
// yields nothing, and a mid-line marker leaves a double space.
TEST(BodyBreakingChanges, ChangeLines) {
  const std::string body =
      "## Changes\r\n"
      "- Remove deprecated YAML option ([@dev] - [#123]) ([mqtt docs]) (breaking-change)\r\n"
      "* Rename things ([Google Cast documentation]) (Breaking-Change)\n"
      " - Spaced dash kept ([x]) (BREAKING-CHANGE)\n"
      "- (breaking-change)\n"
      "- Plain line\n"
      "--* Odd [Z-Wave Docs] and more (breaking-change) tail";
  EXPECT_EQ(vexa::json::dump(updates::body_breaking_changes(body)),
            R"j([{"integration":"mqtt","description":"Remove deprecated YAML option ([@dev] - [#123]) ([mqtt docs])"},)j"
            R"j({"integration":"Google Cast","description":"Rename things ([Google Cast documentation])"},)j"
            R"j({"integration":"unknown","description":"- Spaced dash kept ([x])"},)j"
            R"({"integration":"Z-Wave","description":"Odd [Z-Wave Docs] and more  tail"}])");
}

// Shared page: the backward-incompatible section holds a linked heading, an empty heading and a
// list, and is followed by another h2 whose h3 lies outside the section.
constexpr const char* kBlogPage =
    R"(<html><main><article class="post"><h1>2024.12</h1><p>Intro</p>)"
    R"(<h2 id="backward-incompatible-changes">Backward-incompatible changes</h2>)"
    R"(<h3><a href="#zwave">Z-Wave</a></h3><p>The <b>old</b> service is gone.</p>)"
    R"(<h3 class="x"></h3><p>No heading</p>)"
    R"(<h3>MQTT</h3><ul><li>one</li></ul>)"
    R"(<h2>Farewell</h2><h3>Not a change</h3></article></main></html>)";

TEST(BlogBreakingChanges, Section) {
  // Inner tags are stripped from headings and text, the empty h3 is skipped together with its
  // paragraph, and the scan stops at the next h2.
  EXPECT_EQ(vexa::json::dump(updates::blog_breaking_changes(kBlogPage)),
            R"([{"integration":"Z-Wave","description":"The old service is gone."},)"
            R"({"integration":"MQTT","description":"- one\n-"}])");
  // No section, or a section with nothing after its heading, gives an empty list.
  EXPECT_EQ(vexa::json::dump(updates::blog_breaking_changes("<p>no section</p>")), "[]");
  EXPECT_EQ(vexa::json::dump(updates::blog_breaking_changes(R"(<h2 id="backward-incompatible-changes">)")), "[]");
  // A heading whose '>' comes after its end stops the scan.
  EXPECT_EQ(vexa::json::dump(updates::blog_breaking_changes(
                R"(<h2 id="backward-incompatible-changes"></h2><h3</h3>x>)")),
            "[]");
}

// Runs the collector against a fresh FakeWeb for each test.
class History : public ::testing::Test {
 protected:
  // All outside requests go to the fake server, and each is bounded by a 2s limit so a stuck reply
  // cannot stall the test.
  History() {
    outside = OutsideServices::at(web.base_url());
    outside.release_history_request_limit = 2s;
  }

  // Builds an address under the fake server, which the collector treats as the website.
  std::string blog(const std::string& path) const { return web.base_url() + path; }

  vexa::fake::FakeWeb web;
  OutsideServices outside;
};

TEST_F(History, GathersEveryMonthInVersionOrder) {
  // The first month answers last; the order of the result does not change.
  web.server.on("GET", "/repos/home-assistant/core/releases/tags/2024.12.0", [&](const vexa::fake::RecordedRequest&) {
    // Holds the first month's reply until three requests are recorded or 2s pass, so that month
    // answers after the others.
    web.server.wait_for_requests(3, 2s);
    // A body made only of a blog address, with whitespace around it, is read from that blog page.
    return vexa::fake::Reply::json(200, Json{{"body", "\n " + blog("/blog/2024/12/04/release-202412/") + "\n"}}.dump());
  });
  web.page("/blog/2024/12/04/release-202412/", kBlogPage);
  web.core_release("2025.1.0", "- Change ([hue docs]) (breaking-change)");
  // 2025.2.0 has no release (404).
  const Json history = updates::collect_core_release_notes(outside, "2024.11.3", "2025.2.1");
  EXPECT_EQ(vexa::json::dump(history),
            R"({"entries":[{"integration":"Z-Wave","description":"The old service is gone.","version":"2024.12.0"},)"
            R"({"integration":"MQTT","description":"- one\n-","version":"2024.12.0"},)"
            R"j({"integration":"hue","description":"Change ([hue docs])","version":"2025.1.0"}],"count":3,)j"
            R"("versions_checked":["2024.12.0","2025.1.0"],"release_notes":[{"version":"2024.12.0","content":)"
            R"("2024.12\nIntro\nBackward-incompatible changesZ-Wave\nThe old service is gone.\n\nNo heading\nMQTT\n- one\n- )"
            R"(FarewellNot a change","source_url":")" + blog("/blog/2024/12/04/release-202412/") + R"("}]})");
  // Every outside request carries the program's User-Agent and never an Authorization header.
  for (const auto& r : web.server.requests()) {
    EXPECT_EQ(r.header("User-Agent"), "Domobridge-Server");
    EXPECT_FALSE(r.has_header("Authorization"));
  }
}

TEST_F(History, BodyPathSourceAndBlogFallback) {
  // A blog page that cannot be read falls back to the body's own change lines, which here are none.
  web.core_release("2024.6.0", blog("/blog/missing/"));
  // An unreadable blog page, with no change lines in the body, leaves the version out of
  // versions_checked.
  const Json missing = updates::collect_core_release_notes(outside, "2024.5.0", "2024.6.0");
  EXPECT_EQ(vexa::json::dump(missing), R"({"entries":[],"count":0,"versions_checked":[],"release_notes":[]})");
  // Release bodies naming anything but one address under the website's /blog/ are read as bodies.
  web.page("/blog/evil page", kBlogPage);
  web.page("/other/", kBlogPage);
  // A space in the path, a path outside /blog/, extra lines after the address, or another host
  // makes the body be read as plain text, so only the release request is sent.
  for (const std::string& body : {blog("/blog/evil page"), blog("/other/"), blog("/blog/x") + "\n- y (breaking-change)",
                                 std::string("https://elsewhere.example/blog/x")}) {
    web.server.clear_requests();
    web.core_release("2024.6.0", body);
    updates::collect_core_release_notes(outside, "2024.5.0", "2024.6.0");
    EXPECT_EQ(web.server.requests().size(), 1u) << body;
  }
  web.core_release("2024.6.0", "- Thing ([zha documentation]) (breaking-change)");
  // A body-only release gives entries but no release_notes.
  const Json body = updates::collect_core_release_notes(outside, "2024.5.0", "2024.6.0");
  EXPECT_EQ(vexa::json::dump(body["entries"]),
            R"j([{"integration":"zha","description":"Thing ([zha documentation])","version":"2024.6.0"}])j");
  EXPECT_EQ(body["release_notes"], Json::array());
  // Fetched directly, body-sourced notes name the release tag page under the configured base as
  // their source_url.
  const auto fetched = updates::fetch_core_version_notes(vexa::http::Client(), outside, "2024.6.0", {});
  ASSERT_TRUE(fetched);
  EXPECT_EQ((*fetched)["source_url"], web.base_url() + "/home-assistant/core/releases/tag/2024.6.0");
}

TEST_F(History, ABlogPageCutAtTheLimitIsMarked) {
  web.core_release("2024.6.0", blog("/blog/long/"));
  web.page("/blog/long/", kBlogPage);
  // A limit equal to the page's size reads the whole page with no mark; at 100 bytes the notes
  // carry truncated:true.
  outside.release_notes_body_limit = std::string(kBlogPage).size();
  const Json whole = updates::collect_core_release_notes(outside, "2024.5.0", "2024.6.0")["release_notes"];
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_FALSE(whole[0].contains("truncated"));
  outside.release_notes_body_limit = 100;
  const Json cut = updates::collect_core_release_notes(outside, "2024.5.0", "2024.6.0")["release_notes"];
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0]["truncated"], true);
}

// The 302 is not followed: the version is not counted as checked, and the redirect target is never
// requested.
TEST_F(History, RedirectsAreNotFollowed) {
  web.server.on("GET", "/repos/home-assistant/core/releases/tags/2024.6.0",
                vexa::fake::Reply{302, "", "text/plain", {{"Location", blog("/elsewhere")}}});
  web.page("/elsewhere", R"j({"body":"- x ([a docs]) (breaking-change)"})j");
  EXPECT_EQ(updates::collect_core_release_notes(outside, "2024.5.0", "2024.6.0")["versions_checked"], Json::array());
  EXPECT_EQ(web.server.requests().size(), 1u);
}

// With no months to check, no request is sent and the result has empty lists.
TEST_F(History, NothingToCheckSendsNothing) {
  EXPECT_EQ(vexa::json::dump(updates::collect_core_release_notes(outside, "2024.2.0", "2024.2.5")),
            R"({"entries":[],"count":0,"versions_checked":[],"release_notes":[]})");
  EXPECT_THAT(web.server.requests(), IsEmpty());
}

// From 2022.1.0 exactly twelve requests go out; each hanging reply ends at the 200ms limit, so no
// version counts as checked.
TEST_F(History, AtMostTwelveMonthsAndHangingRequestsEnd) {
  outside.release_history_request_limit = 200ms;
  web.server.set_fallback([](const vexa::fake::RecordedRequest&) { return vexa::fake::Reply::hanging(); });
  const Json history = updates::collect_core_release_notes(outside, "2022.1.0", "2024.6.0");
  EXPECT_EQ(history["versions_checked"], Json::array());
  EXPECT_EQ(web.server.requests().size(), 12u);
}

}  // namespace
}  // namespace domobridge::testing
