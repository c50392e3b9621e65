// Presentations: creating, reading slide texts, page elements, thumbnails and batch updates; the text of
// a shape and the preview of a slide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "slides/presentations.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/errors.hpp"
#include "vexa/fake/google/slides.hpp"

namespace suitebridge::slides {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::slides;

TEST(ShapeText, RunsInStartOrderJoinedAndTrimmed) {
  // Runs are ordered by startIndex, and equal indices keep their input order ("xy"). A missing
  // index sorts ahead of index 3. A fractional index (2.5) or one past the int64 range also ends
  // up ahead of index 1. Paragraph markers, non-object elements, non-object textRuns and
  // non-string content are skipped. Trimming removes U+00A0 and U+3000 as well as ASCII
  // whitespace. Anything without a textElements array gives "".
  const std::pair<const char*, const char*> cases[] = {
      {R"({"textElements":[{"startIndex":5,"textRun":{"content":"world\n"}},{"startIndex":0,"textRun":{"content":"hello "}}]})",
       "hello world"},
      {R"({"textElements":[{"startIndex":3,"textRun":{"content":"b"}},{"textRun":{"content":"a"}}]})", "ab"},
      {R"({"textElements":[{"startIndex":0,"textRun":{"content":"x"}},{"startIndex":0,"textRun":{"content":"y"}}]})", "xy"},
      {R"({"textElements":[{"startIndex":2.5,"textRun":{"content":"b"}},{"startIndex":1,"textRun":{"content":"a"}}]})", "ba"},
      {R"({"textElements":[{"startIndex":9223372036854775808,"textRun":{"content":"b"}},{"startIndex":1,"textRun":{"content":"a"}}]})",
       "ba"},
      {R"({"textElements":[{"paragraphMarker":{}},{"textRun":{"content":7}},{"textRun":"x"},5,{"textRun":{"content":"ok"}}]})",
       "ok"},
      {"{\"textElements\":[{\"textRun\":{\"content\":\"\\u00a0 text \\u3000\\n\"}}]}", "text"},
      {R"({"textElements":[{"textRun":{"content":" \n\t"}}]})", ""},
      {R"({"textElements":{}})", ""},
      {"{}", ""},
      {"\"text\"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(shape_text(json::parse(text)), expected) << text;
}

TEST(SlidePreview, CutAt120BytesOnACharacterBoundary) {
  const std::string a118(118, 'a'), a119(119, 'a'), a120(120, 'a');
  // Empty text becomes "(no text)". Each "\n" becomes a space, while a "\r" is kept, so "\r\n"
  // becomes "\r ". Text of at most 120 bytes is kept whole. Longer text keeps its first 120 bytes
  // and gains "...".
  const std::pair<std::string, std::string> cases[] = {
      {"", "(no text)"},
      {"a\nb\r\nc", "a b\r c"},
      {a120, a120},
      {a120 + "b", a120 + "..."},
      {a118 + "\u00e9", a118 + "\u00e9"},  // 120 bytes: whole
      {a119 + "\u00e9", a119 + "..."},     // 121 bytes: the cut would split the é, so it stops before it
      {std::string(119, '\n') + "\u20ac", std::string(119, ' ') + "..."},
  };
  for (const auto& [text, preview] : cases) EXPECT_EQ(slide_preview(text), preview) << text.size();
}

TEST(SlidesCreate, CreatesWithTheTitleAndGivesTheEditAddress) {
  GoogleFixture f;
  fake::serve_create(f.google, "p-new");
  auto answer = f.call("slides_create", {{"title", "Launch"}});
  ASSERT_TRUE(answer.ok) << answer;
  // The reply is passed back whole as "raw". slides_count is the length of its slides array. The
  // URL puts the returned id into the editor address.
  EXPECT_EQ(answer.text, R"json({
  "presentation_id": "p-new",
  "raw": {
    "pageSize": {
      "height": {
        "magnitude": 5143500,
        "unit": "EMU"
      },
      "width": {
        "magnitude": 9144000,
        "unit": "EMU"
      }
    },
    "presentationId": "p-new",
    "revisionId": "rev-1",
    "slides": [
      {
        "objectId": "p",
        "pageElements": []
      }
    ],
    "title": "Launch"
  },
  "slides_count": 1,
  "summary": "Created presentation 'Launch'\nID: p-new\nURL: https://docs.google.com/presentation/d/p-new/edit",
  "title": "Launch",
  "url": "https://docs.google.com/presentation/d/p-new/edit"
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].target, "/v1/presentations");
  // The create request carries only the title.
  EXPECT_EQ(f.google.requests()[0].body, R"({"title":"Launch"})");

  const std::pair<const char*, const char*> replies[] = {
      {"{}", R"({"presentation_id":"unknown","raw":{},"slides_count":0,
          "summary":"Created presentation 'T'\nID: unknown\nURL: https://docs.google.com/presentation/d/unknown/edit",
          "title":"T","url":"https://docs.google.com/presentation/d/unknown/edit"})"},
      // An identifier that cannot be a path segment gives no address rather than a wrong one.
      {R"({"presentationId":"..","slides":{}})", R"({"presentation_id":"..","raw":{"presentationId":"..","slides":{}},
          "slides_count":0,"summary":"Created presentation 'T'\nID: ..\nURL: ","title":"T","url":""})"},
      {R"({"presentationId":"a/b"})", R"({"presentation_id":"a/b","raw":{"presentationId":"a/b"},"slides_count":0,
          "summary":"Created presentation 'T'\nID: a/b\nURL: https://docs.google.com/presentation/d/a%2Fb/edit",
          "title":"T","url":"https://docs.google.com/presentation/d/a%2Fb/edit"})"},
  };
  for (const auto& [reply, expected] : replies) {
    // Each iteration registers the reply that the next call is served.
    f.google.on("POST", "/v1/presentations", Reply::json(200, reply));
    auto created = f.call("slides_create", {{"title", "T"}});
    EXPECT_EQ(created.json(), json::parse(expected)) << reply;
  }
}

// A slide's text joins its lines with "\n". The summary shows each slide through its preview, with
// newlines turned into spaces, and separates slides by a blank line. element_count counts every
// page element, so slide 2 has three elements and still no text.
constexpr const char* kDeckAnswer = R"json({
  "page_size": {
    "height": {
      "magnitude": 5143500,
      "unit": "EMU"
    },
    "width": {
      "magnitude": 9144000,
      "unit": "EMU"
    }
  },
  "presentation_id": "p1",
  "slides": [
    {
      "element_count": 4,
      "slide_id": "g1",
      "slide_number": 1,
      "text": "Q3 Plan Review\nRegion\nSales\n42\n[Image: Bar chart of sales]\n[Image: Sales chart]"
    },
    {
      "element_count": 3,
      "slide_id": "g2",
      "slide_number": 2,
      "text": ""
    },
    {
      "element_count": 0,
      "slide_id": "g3",
      "slide_number": 3,
      "text": ""
    }
  ],
  "summary": "Presentation: Quarterly Review (3 slides)\n\nSlide 1: Q3 Plan Review Region Sales 42 [Image: Bar chart of sales] [Image: Sales chart]\n\nSlide 2: (no text)\n\nSlide 3: (no text)",
  "title": "Quarterly Review",
  "total_slides": 3,
  "url": "https://docs.google.com/presentation/d/p1/edit"
})json";

TEST(SlidesGetPresentation, CondensesEachSlideIntoItsText) {
  GoogleFixture f;
  fake::serve_presentation(f.google, "p1", fake::kDeck);
  auto answer = f.call("slides_get_presentation", {{"presentation_id", "p1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, kDeckAnswer);
  ASSERT_EQ(f.google.requests().size(), 1u);
  // Reading a presentation is one GET on its path, with no fields query.
  EXPECT_EQ(f.google.requests()[0].target, "/v1/presentations/p1");
}

TEST(SlidesGetPresentation, UntitledEmptyAndLongSlides) {
  GoogleFixture f;
  // A slides value that is not an array yields an empty list and 0 slides. A missing title becomes
  // "Untitled" and a missing pageSize becomes null. The URL is still built from the requested id.
  fake::serve_presentation(f.google, "empty", R"({"slides":"none"})");
  auto empty = f.call("slides_get_presentation", {{"presentation_id", "empty"}});
  EXPECT_EQ(empty.json(), json::parse(R"j({"page_size":null,"presentation_id":"empty","slides":[],
      "summary":"Presentation: Untitled (0 slides)","title":"Untitled","total_slides":0,
      "url":"https://docs.google.com/presentation/d/empty/edit"})j"));

  // 60 x's, a newline and 70 y's make 131 bytes. The preview turns the newline into a space and
  // cuts at 120: 60 + 1 + 59 bytes, then "...". The slide's "text" keeps all 131 bytes.
  const std::string long_text = std::string(60, 'x') + "\n" + std::string(70, 'y');
  const json deck = {{"title", "Long"},
                     {"slides", {{{"objectId", "s"},
                                  {"pageElements", {{{"shape", {{"text", {{"textElements", {{{"textRun", {{"content", long_text}}}}}}}}}}}}}},
                                 "odd"}}};
  fake::serve_presentation(f.google, "long", deck.dump());
  auto answer = f.call("slides_get_presentation", {{"presentation_id", "long"}});
  const json result = answer.json();
  EXPECT_EQ(result["summary"], "Presentation: Long (2 slides)\n\nSlide 1: " + std::string(60, 'x') + " " +
                                   std::string(59, 'y') + "...\n\nSlide 2: (no text)");
  EXPECT_EQ(result["slides"][0]["text"], long_text);
  // The non-object slide "odd" is still counted and numbered. It gets "unknown" as its id and 0
  // elements.
  EXPECT_EQ(result["slides"][1], json::parse(R"({"element_count":0,"slide_id":"unknown","slide_number":2,"text":""})"));
}

TEST(SlidesGetPage, ListsEachElementWithItsKind) {
  GoogleFixture f;
  fake::serve_page(f.google, "p1", "g1", fake::kDeckPage);
  auto answer = f.call("slides_get_page", {{"presentation_id", "p1"}, {"page_id", "g1"}});
  ASSERT_TRUE(answer.ok) << answer;
  // Each element is reported by its kind with its id. A shape without a shapeType gets "Unknown".
  // A table without rows reports 0. An element of a kind not handled here is "unknown", as is a
  // missing objectId.
  EXPECT_EQ(answer.text, R"json({
  "elements": [
    {
      "id": "title1",
      "shape_type": "TEXT_BOX",
      "type": "shape"
    },
    {
      "id": "both",
      "shape_type": "Unknown",
      "type": "shape"
    },
    {
      "columns": 3,
      "id": "table1",
      "rows": 0,
      "type": "table"
    },
    {
      "id": "line1",
      "line_type": "STRAIGHT_CONNECTOR_1",
      "type": "line"
    },
    {
      "id": "img1",
      "type": "image"
    },
    {
      "id": "video1",
      "type": "unknown"
    },
    {
      "id": "unknown",
      "type": "unknown"
    }
  ],
  "page_id": "g1",
  "page_type": "SLIDE",
  "presentation_id": "p1",
  "summary": "Slide 'g1' (SLIDE) -- 7 elements",
  "total_elements": 7
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].target, "/v1/presentations/p1/pages/g1");

  // An element holding both a table and a line is reported as a table. A non-integer columns value
  // (1.0) reports 0. A non-string lineType gives "Unknown", and so does a missing pageType.
  fake::serve_page(f.google, "p1", "g2", R"({"pageElements":[{"table":{"columns":1.0},"line":{}},{"line":{"lineType":3}}]})");
  auto odd = f.call("slides_get_page", {{"presentation_id", "p1"}, {"page_id", "g2"}});
  EXPECT_EQ(odd.json(), json::parse(R"j({"elements":[{"columns":0,"id":"unknown","rows":0,"type":"table"},
      {"id":"unknown","line_type":"Unknown","type":"line"}],"page_id":"g2","page_type":"Unknown","presentation_id":"p1",
      "summary":"Slide 'g2' (Unknown) -- 2 elements","total_elements":2})j"));
}

TEST(SlidesGetThumbnail, AsksForAMediumPng) {
  GoogleFixture f;
  fake::serve_thumbnail(f.google, "p1", "g1");
  auto answer = f.call("slides_get_thumbnail", {{"presentation_id", "p1"}, {"page_id", "g1"}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, R"json({
  "height": 450,
  "page_id": "g1",
  "presentation_id": "p1",
  "summary": "Thumbnail for slide 'g1' (MEDIUM)",
  "thumbnail_size": "MEDIUM",
  "thumbnail_url": "https://lh3.googleusercontent.com/thumb-g1",
  "width": 800
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  // The thumbnail request always asks for a MEDIUM PNG. The answer's thumbnail_size echoes that
  // request, not the reply.
  EXPECT_EQ(f.google.requests()[0].target, "/v1/presentations/p1/pages/g1/thumbnail?"
                                           "thumbnailProperties.thumbnailSize=MEDIUM&thumbnailProperties.mimeType=PNG");

  // A non-string contentUrl gives "", and missing width and height stay null.
  f.google.on("GET", fake::page_path("p1", "g2") + "/thumbnail", Reply::json(200, R"({"contentUrl":5})"));
  auto bare = f.call("slides_get_thumbnail", {{"presentation_id", "p1"}, {"page_id", "g2"}});
  EXPECT_EQ(bare.json(), json::parse(R"j({"height":null,"page_id":"g2","presentation_id":"p1",
      "summary":"Thumbnail for slide 'g2' (MEDIUM)","thumbnail_size":"MEDIUM","thumbnail_url":"","width":null})j"));
}

TEST(SlidesBatchUpdate, PassesTheRequestsThrough) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "p1");
  const json requests = json::parse(R"([{"createSlide":{}},{"deleteObject":{"objectId":"x"}}])");
  auto answer = f.call("slides_batch_update", {{"presentation_id", "p1"}, {"requests", requests}});
  ASSERT_TRUE(answer.ok) << answer;
  // The requests go to the API verbatim under "requests". requests_applied counts what was sent,
  // and replies_count counts what came back.
  EXPECT_EQ(answer.text, R"json({
  "presentation_id": "p1",
  "replies": [
    {},
    {}
  ],
  "replies_count": 2,
  "requests_applied": 2,
  "summary": "Applied 2 update(s) to presentation 'p1'",
  "url": "https://docs.google.com/presentation/d/p1/edit"
})json");
  ASSERT_EQ(f.google.requests().size(), 1u);
  EXPECT_EQ(f.google.requests()[0].target, "/v1/presentations/p1:batchUpdate");
  EXPECT_EQ(f.google.requests()[0].body, R"({"requests":[{"createSlide":{}},{"deleteObject":{"objectId":"x"}}]})");

  // An empty requests array is still sent, not refused locally.
  auto none = f.call("slides_batch_update", {{"presentation_id", "p1"}, {"requests", json::array()}});
  EXPECT_EQ(f.google.requests()[1].body, R"({"requests":[]})");
  EXPECT_EQ(none.json(), json::parse(R"j({"presentation_id":"p1","replies":[],"replies_count":0,"requests_applied":0,
      "summary":"Applied 0 update(s) to presentation 'p1'","url":"https://docs.google.com/presentation/d/p1/edit"})j"));

  // A reply without a replies key gives null replies and a replies_count of 0.
  f.google.on("POST", fake::presentation_path("p1") + ":batchUpdate", Reply::json(200, "{}"));
  auto bare = f.call("slides_batch_update", {{"presentation_id", "p1"}, {"requests", {json::object()}}});
  EXPECT_EQ(bare.json()["replies"], nullptr);
  EXPECT_EQ(bare.json()["replies_count"], 0);

  // The Slides API's refusal is the call's error.
  f.google.on("POST", fake::presentation_path("p1") + ":batchUpdate",
              vexa::fake::google_error(400, "Invalid requests[0].createShape: The object (x) could not be found."));
  auto refused = f.call("slides_batch_update", {{"presentation_id", "p1"}, {"requests", {json::object()}}});
  EXPECT_EQ(refused.code, -32603) << refused;
  EXPECT_EQ(refused.message, "Google API error (400): Invalid requests[0].createShape: The object (x) could not be found.");
}

// Presentation and page ids are one path segment each; what cannot be one is refused with nothing sent.
TEST(SlidesPresentations, IdsAreOneSegmentAndDotSegmentsAreRefused) {
  // Builds one call of each tool for the given presentation and page ids. Only the page and
  // thumbnail calls use the page id.
  const auto calls = [](const std::string& presentation, const std::string& page) {
    return std::vector<suitebridge::testing::ToolCall>{
        {"slides_get_presentation", {{"presentation_id", presentation}}},
        {"slides_get_page", {{"presentation_id", presentation}, {"page_id", page}}},
        {"slides_get_thumbnail", {{"presentation_id", presentation}, {"page_id", page}}},
        {"slides_batch_update", {{"presentation_id", presentation}, {"requests", json::array()}}},
        {"slides_manage_comments", {{"presentation_id", presentation}, {"action", "list"}}},
    };
  };
  GoogleFixture f;
  // Any request gets 200 with "{}", so every call below reaches the fake and its path is recorded.
  f.google.set_fallback([](const vexa::fake::RecordedRequest&) { return Reply::json(200, "{}"); });
  // "/", "?" and ":" inside an id are percent-encoded, and ".." within a longer segment is
  // allowed. The ":batchUpdate" suffix stays literal after the encoded id.
  const std::vector<std::string> paths = {
      "/v1/presentations/a%2Fb%3Fc",
      "/v1/presentations/a%2Fb%3Fc/pages/g%3A1%2F..",
      "/v1/presentations/a%2Fb%3Fc/pages/g%3A1%2F../thumbnail",
      "/v1/presentations/a%2Fb%3Fc:batchUpdate",
      "/drive/v3/files/a%2Fb%3Fc/comments",
  };
  ASSERT_NO_FATAL_FAILURE(suitebridge::testing::expect_request_paths(f, calls("a/b?c", "g:1/.."), paths));
  // The id as the presentation's (every call), then as the page's (the calls that name a page).
  suitebridge::testing::expect_segment_refusals(f, [&](const std::string& id) {
    // The bad id as presentation id in all five calls, then as page id in only the calls that take
    // one.
    auto refused = calls(id, "g1");
    for (auto& call : calls("p1", id)) {
      if (call.second.contains("page_id")) refused.push_back(std::move(call));
    }
    return refused;
  });
}

}  // namespace
}  // namespace suitebridge::slides
