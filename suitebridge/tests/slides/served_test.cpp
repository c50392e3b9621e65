// Every Slides tool through the real program over pipes, against the fake Google.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/served.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/google/comments.hpp"
#include "vexa/fake/google/slides.hpp"

namespace suitebridge::slides {
namespace {

using nlohmann::json;
namespace fake = vexa::fake::slides;

TEST(SlidesServed, EveryToolAnswersThroughTheRealProgram) {
  // One fake serves every route the seven calls need. Its request log is read through the program
  // running as a separate process.
  vexa::fake::FakeGoogle google;
  fake::serve_create(google, "p-new");
  fake::serve_presentation(google, "p1", fake::kDeck);
  fake::serve_page(google, "p1", "g1", fake::kDeckPage);
  fake::serve_thumbnail(google, "p1", "g1");
  fake::serve_batch_update(google, "p1");
  // The resolve call comes before the list in the table below, so the list shows this comment as
  // resolved.
  vexa::fake::comments::serve_comments(google, "p1", R"([{"id":"c1","content":"Hi","resolved":false}])");
  suitebridge::testing::ServedSuitebridge served(google);

  const suitebridge::testing::ExpectedAnswer calls[] = {
      {"slides_create", {{"title", "Launch"}}, "url", "https://docs.google.com/presentation/d/p-new/edit"},
      {"slides_get_presentation", {{"presentation_id", "p1"}}, "total_slides", 3},
      {"slides_get_page", {{"presentation_id", "p1"}, {"page_id", "g1"}}, "summary", "Slide 'g1' (SLIDE) -- 7 elements"},
      {"slides_get_thumbnail", {{"presentation_id", "p1"}, {"page_id", "g1"}}, "thumbnail_url",
       "https://lh3.googleusercontent.com/thumb-g1"},
      {"slides_batch_update", {{"presentation_id", "p1"}, {"requests", {{{"createSlide", json::object()}}}}}, "summary",
       "Applied 1 update(s) to presentation 'p1'"},
      {"slides_manage_comments", {{"presentation_id", "p1"}, {"action", "resolve"}, {"comment_id", "c1"}}, "summary",
       "Resolved comment 'c1'"},
      {"slides_manage_comments", {{"presentation_id", "p1"}, {"action", "list"}}, "summary",
       "Comments (1):\n1. Unknown -- Hi [resolved]"},
  };
  ASSERT_NO_FATAL_FAILURE(suitebridge::testing::expect_answers(served, calls));
  // Each tool call sends exactly one request to Google.
  EXPECT_EQ(google.requests().size(), 7u);

  // The path-segment refusal also holds over the pipes. The error is the same, and the request
  // count stays at seven.
  auto refused = served.call("slides_get_page", {{"presentation_id", "p1"}, {"page_id", ".."}});
  EXPECT_EQ(refused.code, -32603) << refused;
  EXPECT_EQ(refused.message, R"(invalid URL path segment "..")");
  EXPECT_EQ(google.requests().size(), 7u);
}

}  // namespace
}  // namespace suitebridge::slides
