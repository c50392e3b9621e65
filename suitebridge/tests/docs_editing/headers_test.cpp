// docs_update_headers_footers: per operation a fresh fetch, the header or footer created when a default
// one is missing, a second fetch, then its text replaced.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "answers.hpp"
#include "docs/headers.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/docs_editing.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
namespace fake = vexa::fake::docs_editing;

// Every fetch the tool makes, before and after any creation, asks for the whole document with tabs
// content.
constexpr const char* kFetchTarget = "/v1/documents/d1?includeTabsContent=true";

// A header or footer segment whose content runs from `start` to `end`.
json segment(std::int64_t start, std::int64_t end) {
  // End is one past the final newline, so segment(0, 1) holds only that newline.
  return {{"content", {{{"startIndex", start}, {"endIndex", end}, {"paragraph", {{"elements", json::array()}}}}}}};
}

// A document of one tab whose content has this style, headers and footers.
std::string tab_document(json style, json headers = json::object(), json footers = json::object()) {
  // A single tab t.0 carrying the style's header and footer ids, the segments those ids name, and
  // an empty body.
  json tab = {{"documentStyle", std::move(style)}, {"headers", std::move(headers)}, {"footers", std::move(footers)},
              {"body", {{"content", json::array()}}}};
  return json{{"documentId", "d1"}, {"tabs", {{{"tabProperties", {{"tabId", "t.0"}}}, {"documentTab", tab}}}}}.dump();
}

// Only the batch update bodies, in send order, with the fetches left out.
std::vector<std::string> bodies_sent(const GoogleFixture& f) {
  std::vector<std::string> bodies;
  for (const auto& r : f.google.requests_to("POST", fake::batch_update_path("d1"))) bodies.push_back(r.body);
  return bodies;
}

TEST(HeadersFooters, ReplacesTheTextOfAnExistingHeader) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  // h.1 runs from 0 to 6, and every fetch sees it that way.
  fake::serve_document(f.google, "d1", {tab_document({{"defaultHeaderId", "h.1"}}, {{"h.1", segment(0, 6)}})});
  auto answer = f.call("docs_update_headers_footers",
                       {{"document_id", "d1"}, {"operations", {{{"section_type", "header"}, {"content", "New title"}}}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.text, answers::kHeaderUpdatedAnswer);
  const auto sent = f.google.requests();
  // A fetch, a second fetch, then one update, even though nothing had to be created.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].target, kFetchTarget);
  EXPECT_EQ(sent[1].target, kFetchTarget);
  // The delete ends at 5, one before the segment's end of 6, so the final newline stays, and the
  // new text goes in at 0.
  EXPECT_EQ(sent[2].body, R"({"requests":[{"deleteContentRange":{"range":{"endIndex":5,"segmentId":"h.1","startIndex":0}}},)"
                          R"({"insertText":{"location":{"index":0,"segmentId":"h.1"},"text":"New title"}}]})");
}

TEST(HeadersFooters, CreatesAMissingDefaultFooter) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  // The first document has no default footer, so one is created. The later fetch shows footer f.1
  // holding only its newline.
  fake::serve_document(f.google, "d1",
                       {tab_document({{"defaultHeaderId", "h.9"}}),
                        tab_document({{"defaultFooterId", "f.1"}}, json::object(), {{"f.1", segment(0, 1)}})});
  auto answer = f.call("docs_update_headers_footers",
                       {{"document_id", "d1"}, {"operations", {{{"section_type", "footer"}, {"content", "Page"}}}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(answer.json()["operations"], json::parse(R"([{"header_footer_type":"DEFAULT","section_id":"f.1",
                                                          "section_type":"footer","status":"updated"}])"));
  const auto sent = f.google.requests();
  // Fetch, createFooter, fetch, then the update.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1].body, R"({"requests":[{"createFooter":{"type":"DEFAULT"}}]})");
  EXPECT_EQ(sent[2].target, kFetchTarget);
  // With only the newline present there is nothing to delete, so the update is a lone insert.
  EXPECT_EQ(sent[3].body, R"({"requests":[{"insertText":{"location":{"index":0,"segmentId":"f.1"},"text":"Page"}}]})");
}

// Items that are not objects act as a default header with empty content; a header holding only its
// final newline, given empty content, gets no request at all.
TEST(HeadersFooters, DefaultsAndNothingToWrite) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  fake::serve_document(f.google, "d1",
                       {tab_document({{"defaultHeaderId", "h.1"}}, {{"h.1", segment(0, 4)}}),
                        tab_document({{"defaultHeaderId", "h.1"}}, {{"h.1", segment(0, 4)}}),
                        tab_document({{"defaultHeaderId", "h.1"}}, {{"h.1", segment(0, 1)}})});
  // "x" and 5 are not objects, and each acts as a default header with empty content.
  auto answer = f.call("docs_update_headers_footers", {{"document_id", "d1"}, {"operations", {"x", 5}}});
  ASSERT_TRUE(answer.ok) << answer;
  // Both count as updated, though the second sent nothing.
  EXPECT_EQ(answer.json()["message"], "Updated 2 header/footer sections in document d1");
  EXPECT_EQ(answer.json()["operations"][1],
            json::parse(R"({"header_footer_type":"DEFAULT","section_id":"h.1","section_type":"header","status":"updated"})"));
  // The first operation deletes 0..3 of the 0..4 header. The second sees the newline-only header
  // and, with empty content, sends nothing.
  EXPECT_EQ(bodies_sent(f),
            std::vector<std::string>{R"({"requests":[{"deleteContentRange":{"range":{"endIndex":3,"segmentId":"h.1","startIndex":0}}}]})"});
  // Two fetches per operation plus the one update make five.
  EXPECT_EQ(f.google.requests().size(), 5u);

  GoogleFixture empty;
  // An empty list succeeds with zero sections and makes no fetch at all.
  auto none = empty.call("docs_update_headers_footers", {{"document_id", "d1"}, {"operations", json::array()}});
  ASSERT_TRUE(none.ok) << none;
  EXPECT_EQ(none.text, "{\n  \"document_id\": \"d1\",\n  \"message\": \"Updated 0 header/footer sections in document d1\",\n"
                       "  \"operations\": []\n}");
  EXPECT_TRUE(empty.google.requests().empty());
}

TEST(HeadersFooters, KindsAndVariants) {
  // Each header and footer variant has its own id, so the section_id in the entry shows which one
  // was chosen.
  const json style = {{"defaultHeaderId", "h.d"},   {"defaultFooterId", "f.d"}, {"evenPageHeaderId", "h.e"},
                      {"firstPageFooterId", "f.1"}, {"firstPageHeaderId", "h.1"}};
  // Every segment holds only its newline, so each case sends a lone insert into the chosen id.
  const json headers = {{"h.d", segment(0, 1)}, {"h.e", segment(0, 1)}, {"h.1", segment(0, 1)}};
  const json footers = {{"f.d", segment(0, 1)}, {"f.1", segment(0, 1)}};
  // The entry reports the words as read, whatever the caller wrote for them.
  const struct {
    // The first case has no section_type and still picks a header, so header is the kind used when
    // none is given.
    json operation;
    const char* id;
    const char* kind;
    const char* variant;
  } cases[] = {
      {{{"header_footer_type", "EVEN_PAGE"}, {"content", "x"}}, "h.e", "header", "EVEN_PAGE"},
      {{{"section_type", "footer"}, {"header_footer_type", "FIRST_PAGE_ONLY"}, {"content", "x"}}, "f.1", "footer",
       "FIRST_PAGE_ONLY"},
      // The words in any case, and the usual short ones.
      {{{"header_footer_type", "even_page"}, {"content", "x"}}, "h.e", "header", "EVEN_PAGE"},
      {{{"section_type", "Footer"}, {"header_footer_type", "FIRST"}, {"content", "x"}}, "f.1", "footer",
       "FIRST_PAGE_ONLY"},
      {{{"section_type", "FOOTER"}, {"header_footer_type", "default"}, {"content", "x"}}, "f.d", "footer", "DEFAULT"},
      {{{"section_type", "Header"}, {"header_footer_type", "first page"}, {"content", "x"}}, "h.1", "header",
       "FIRST_PAGE_ONLY"},
  };
  for (const auto& c : cases) {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "d1");
    fake::serve_document(f.google, "d1", {tab_document(style, headers, footers)});
    // A fresh fixture per case, so bodies_sent holds only this case's update.
    auto answer = f.call("docs_update_headers_footers", {{"document_id", "d1"}, {"operations", {c.operation}}});
    ASSERT_TRUE(answer.ok) << answer;
    const json entry = answer.json()["operations"][0];
    EXPECT_EQ(entry["section_id"], c.id) << c.operation;
    EXPECT_EQ(entry["section_type"], c.kind);
    EXPECT_EQ(entry["header_footer_type"], c.variant);
    EXPECT_EQ(bodies_sent(f), std::vector<std::string>{std::string(R"({"requests":[{"insertText":{"location":{"index":0,"segmentId":")") +
                                                         c.id + R"("},"text":"x"}}]})"});
  }
}

// Docs creates only default headers and footers: a missing first-page or even-page one is reported
// before anything is created, after the operations before it were applied.
TEST(HeadersFooters, MissingFirstPageOrEvenPageVariants) {
  const struct {
    json value;
    const char* text;
  } cases[] = {
      {{{"header_footer_type", "FIRST_PAGE_ONLY"}},
       "Document has no first-page header to update: the Docs API creates only default headers and footers (add the "
       "first-page header in the Docs editor first)"},
      {{{"section_type", "footer"}, {"header_footer_type", "EVEN_PAGE"}},
       "Document has no even-page footer to update: the Docs API creates only default headers and footers (add the "
       "even-page footer in the Docs editor first)"},
  };
  for (const auto& [operation, message] : cases) {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "d1");
    fake::serve_document(f.google, "d1", {tab_document({{"defaultHeaderId", "h.1"}}, {{"h.1", segment(0, 1)}})});
    // The first operation, a default header with content "first", is applied before the second is
    // looked at.
    auto answer = f.call("docs_update_headers_footers",
                         {{"document_id", "d1"}, {"operations", {{{"content", "first"}}, operation}}});
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, message);
    // The first operation's fetches and update, then the second one's fetch; no create request.
    EXPECT_EQ(f.google.requests().size(), 4u);
    // Only the first operation's update was sent. The second stopped after its fetch, with no
    // createHeader or createFooter.
    EXPECT_EQ(bodies_sent(f).size(), 1u);
  }
}

// A word that names no header or footer is refused before any operation is applied.
TEST(HeadersFooters, UnknownWordsAreRefusedBeforeAnythingIsSent) {
  const std::pair<json, const char*> cases[] = {
      {{{"section_type", "sidebar"}}, R"(section_type "sidebar" is not accepted: use header or footer)"},
      {{{"header_footer_type", "odd_page"}},
       R"(header_footer_type "odd_page" is not accepted: use DEFAULT, FIRST_PAGE_ONLY or EVEN_PAGE (or first, )"
       R"(first page, even))"},
  };
  for (const auto& [operation, message] : cases) {
    GoogleFixture f;
    // The valid first operation is not applied either: every operation's words are checked before
    // any request.
    auto answer = f.call("docs_update_headers_footers",
                         {{"document_id", "d1"}, {"operations", {{{"content", "first"}}, operation}}});
    EXPECT_EQ(answer.code, -32603) << answer;
    EXPECT_EQ(answer.message, message);
    EXPECT_TRUE(f.google.requests().empty());
  }
}

TEST(HeadersFooters, ReadsOnlyTheFirstTabOrTheDocumentItself) {
  // The tabs carry no tabProperties, and only documentTab is read here.
  const json first_tab = {{"documentStyle", {{"defaultHeaderId", "h.1"}}}, {"headers", {{"h.1", segment(0, 3)}}}};
  const json second_tab = {{"documentStyle", {{"defaultHeaderId", "h.2"}}}, {"headers", {{"h.2", segment(0, 9)}}}};
  // The document-level header h.top is ignored when tabs exist. The first tab's h.1 is used, not
  // the second tab's h.2.
  const std::string with_tabs =
      json{{"tabs", {{{"documentTab", first_tab}}, {{"documentTab", second_tab}}}},
           {"documentStyle", {{"defaultHeaderId", "h.top"}}}}
          .dump();
  // Without tabs the document's own style and headers are read.
  const std::string legacy = json{{"documentStyle", {{"defaultHeaderId", "h.3"}}}, {"headers", {{"h.3", segment(0, 5)}}}}.dump();
  // h.1 runs 0..3, so its delete ends at 2. h.3 runs 0..5, so its delete ends at 4.
  const std::pair<std::string, const char*> cases[] = {
      {with_tabs, R"({"requests":[{"deleteContentRange":{"range":{"endIndex":2,"segmentId":"h.1","startIndex":0}}},)"
                  R"({"insertText":{"location":{"index":0,"segmentId":"h.1"},"text":"T"}}]})"},
      {legacy, R"({"requests":[{"deleteContentRange":{"range":{"endIndex":4,"segmentId":"h.3","startIndex":0}}},)"
               R"({"insertText":{"location":{"index":0,"segmentId":"h.3"},"text":"T"}}]})"},
  };
  for (const auto& [document, body] : cases) {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "d1");
    fake::serve_document(f.google, "d1", {document});
    auto answer = f.call("docs_update_headers_footers", {{"document_id", "d1"}, {"operations", {{{"content", "T"}}}}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(bodies_sent(f), std::vector<std::string>{body});
  }
}

TEST(HeadersFooters, EachOperationSeesTheOneBefore) {
  GoogleFixture f;
  fake::serve_batch_update(f.google, "d1");
  const json style = {{"defaultHeaderId", "h.1"}};
  // Four documents for four fetches. The second operation's fetches show 0..6, "First" and its
  // newline, so its delete ends at 5, while the first operation's delete ended at 3.
  fake::serve_document(f.google, "d1",
                       {tab_document(style, {{"h.1", segment(0, 4)}}), tab_document(style, {{"h.1", segment(0, 4)}}),
                        tab_document(style, {{"h.1", segment(0, 6)}}), tab_document(style, {{"h.1", segment(0, 6)}})});
  auto answer = f.call("docs_update_headers_footers",
                       {{"document_id", "d1"}, {"operations", {{{"content", "First"}}, {{"content", "Second"}}}}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(bodies_sent(f),
            (std::vector<std::string>{
                R"({"requests":[{"deleteContentRange":{"range":{"endIndex":3,"segmentId":"h.1","startIndex":0}}},)"
                R"({"insertText":{"location":{"index":0,"segmentId":"h.1"},"text":"First"}}]})",
                R"({"requests":[{"deleteContentRange":{"range":{"endIndex":5,"segmentId":"h.1","startIndex":0}}},)"
                R"({"insertText":{"location":{"index":0,"segmentId":"h.1"},"text":"Second"}}]})"}));
}

// Segment indices from the document are compared without overflowing: extreme values delete what lies
// between them, or nothing, and never wrap.
TEST(HeadersFooters, ExtremeSegmentIndices) {
  // (MAX, MAX) is empty and deletes nothing. (MIN, MAX) deletes up to MAX minus one, the end less
  // the newline, without wrapping. (5, MIN) ends before it starts and deletes nothing. A float
  // start or a string end gives no range, so only the insert is sent.
  const struct {
    json value;
    const char* text;
  } cases[] = {
      {segment(INT64_MAX, INT64_MAX), R"({"requests":[{"insertText":{"location":{"index":0,"segmentId":"h.1"},"text":"x"}}]})"},
      {segment(INT64_MIN, INT64_MAX),
       R"({"requests":[{"deleteContentRange":{"range":{"endIndex":9223372036854775806,"segmentId":"h.1","startIndex":-9223372036854775808}}},)"
       R"({"insertText":{"location":{"index":0,"segmentId":"h.1"},"text":"x"}}]})"},
      {segment(5, INT64_MIN), R"({"requests":[{"insertText":{"location":{"index":0,"segmentId":"h.1"},"text":"x"}}]})"},
      {json{{"content", {{{"startIndex", 1.5}}, {{"endIndex", "9"}}}}},
       R"({"requests":[{"insertText":{"location":{"index":0,"segmentId":"h.1"},"text":"x"}}]})"},
  };
  for (const auto& [header, body] : cases) {
    GoogleFixture f;
    // The document's indices are beyond what Google answers (they are 32-bit), fed on purpose.
    f.google.check_contract(false);
    fake::serve_batch_update(f.google, "d1");
    fake::serve_document(f.google, "d1", {tab_document({{"defaultHeaderId", "h.1"}}, {{"h.1", header}})});
    auto answer = f.call("docs_update_headers_footers", {{"document_id", "d1"}, {"operations", {{{"content", "x"}}}}});
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(bodies_sent(f), std::vector<std::string>{body}) << header;
  }
}

TEST(HeadersFooters, FailuresOfEachStep) {
  // without names no header, so the tool must create one. with has h.1 running 0..3.
  const std::string without = tab_document(json::object());
  const std::string with = tab_document({{"defaultHeaderId", "h.1"}}, {{"h.1", segment(0, 3)}});
  {
    GoogleFixture f;
    // The first fetch fails, and no other request is expected.
    f.google.on("GET", fake::document_path("d1"), fake::docs_error(404, "Requested entity was not found."));
    auto answer = f.call("docs_update_headers_footers", {{"document_id", "d1"}, {"operations", {json::object()}}});
    EXPECT_EQ(answer.message, "Failed to get document for header/footer update") << answer;
  }
  {
    GoogleFixture f;
    fake::serve_document(f.google, "d1", {without});
    // The create fails after the first fetch, giving two requests and no second fetch.
    f.google.on("POST", fake::batch_update_path("d1"), fake::docs_error(500, "Internal error"));
    auto answer = f.call("docs_update_headers_footers", {{"document_id", "d1"}, {"operations", {json::object()}}});
    EXPECT_EQ(answer.message, "Failed to create header/footer") << answer;
    EXPECT_EQ(f.google.requests().size(), 2u);
  }
  // A reply with no createHeader, a numeric headerId, or no replies at all yields no usable id.
  // The tool stops before a second fetch.
  for (const char* reply : {R"({"replies":[{}]})", R"({"replies":[{"createHeader":{"headerId":7}}]})", "{}"}) {
    GoogleFixture f;
    fake::serve_document(f.google, "d1", {without});
    f.google.on("POST", fake::batch_update_path("d1"), Reply::json(200, reply));
    auto answer = f.call("docs_update_headers_footers", {{"document_id", "d1"}, {"operations", {json::object()}}});
    EXPECT_EQ(answer.message, "Failed to get created header/footer ID") << reply;
    EXPECT_EQ(f.google.requests().size(), 2u);
  }
  {
    GoogleFixture f;
    fake::serve_batch_update(f.google, "d1");
    // The two GETs are queued in order: the first succeeds with a default header present, and the
    // second fails. The message names creation even though none was needed.
    f.google.enqueue("GET", fake::document_path("d1"), Reply::json(200, with));
    f.google.enqueue("GET", fake::document_path("d1"), fake::docs_error(500, "Internal error"));
    auto answer = f.call("docs_update_headers_footers", {{"document_id", "d1"}, {"operations", {json::object()}}});
    EXPECT_EQ(answer.message, "Failed to re-fetch document after header/footer creation") << answer;
  }
  {
    GoogleFixture f;
    fake::serve_document(f.google, "d1", {with});
    // The update fails after both fetches: three requests, none repeated.
    f.google.on("POST", fake::batch_update_path("d1"), fake::docs_error(400, "Invalid requests[0].deleteContentRange"));
    auto answer = f.call("docs_update_headers_footers", {{"document_id", "d1"}, {"operations", {json::object()}}});
    EXPECT_EQ(answer.message, "Failed to update header/footer content") << answer;
    EXPECT_EQ(f.google.requests().size(), 3u);
  }
  {
    GoogleFixture f;
    suitebridge::testing::expect_segment_refusals(f, [](const std::string& id) {
      return std::vector<suitebridge::testing::ToolCall>{
          {"docs_update_headers_footers", {{"document_id", id}, {"operations", {json::object()}}}}};
    });
  }
}

// first_document_tab returns the first tab's documentTab whatever its type, 7 included. When the
// first tab has none, it returns the whole document and does not search childTabs. Empty or
// non-list tabs, and a document that is not an object, give the value unchanged.
TEST(FirstDocumentTab, TheFirstTabsContentOrTheDocument) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"tabs":[{"documentTab":{"a":1}},{"documentTab":{"b":2}}],"c":3})", R"({"a":1})"},
      {R"({"tabs":[{"documentTab":7}]})", "7"},
      {R"({"tabs":[{"childTabs":[{"documentTab":{"a":1}}]}],"c":3})", R"({"c":3,"tabs":[{"childTabs":[{"documentTab":{"a":1}}]}]})"},
      {R"({"tabs":[],"c":3})", R"({"c":3,"tabs":[]})"},
      {R"({"tabs":{"documentTab":{}},"c":3})", R"({"c":3,"tabs":{"documentTab":{}}})"},
      {R"([1])", "[1]"},
  };
  for (const auto& [document, root] : cases) {
    const json value = json::parse(document);
    EXPECT_EQ(first_document_tab(value), json::parse(root)) << document;
  }
}

}  // namespace
}  // namespace suitebridge::docs
