// What every Docs tool shares: the document's addresses, the fetch, the batch update and the web link.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "docs/common.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/http_server.hpp"

namespace suitebridge::docs {
namespace {

using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;

// The id 'a/b?c' must stay one path segment, so '/' and '?' become %2F and %3F in all three
// requests. fetch_document asks for tab content by default, and passing false drops that query.
// batch_update posts the given array under a 'requests' key to the :batchUpdate address.
TEST(DocsCommon, FetchAndBatchUpdateAddressTheDocumentAsOneSegment) {
  GoogleFixture f;
  f.google.on("GET", "/v1/documents/a%2Fb%3Fc", Reply::json(200, R"({"documentId":"a/b?c"})"));
  f.google.on("POST", "/v1/documents/a%2Fb%3Fc:batchUpdate", Reply::json(200, R"({"replies":[{}]})"));

  auto doc = fetch_document(f.client, "a/b?c");
  ASSERT_TRUE(doc.has_value()) << doc.error().message;
  EXPECT_EQ((*doc)["documentId"], "a/b?c");
  auto plain = fetch_document(f.client, "a/b?c", false);
  ASSERT_TRUE(plain.has_value());
  auto replies = batch_update(f.client, "a/b?c", nlohmann::json::array({{{"insertText", {{"text", "x"}}}}}));
  ASSERT_TRUE(replies.has_value()) << replies.error().message;

  const auto requests = f.google.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/v1/documents/a%2Fb%3Fc?includeTabsContent=true");
  EXPECT_EQ(requests[1].target, "/v1/documents/a%2Fb%3Fc");
  EXPECT_EQ(requests[2].target, "/v1/documents/a%2Fb%3Fc:batchUpdate");
  EXPECT_EQ(nlohmann::json::parse(requests[2].body), nlohmann::json::parse(R"({"requests":[{"insertText":{"text":"x"}}]})"));
}

// '', '.' and '..' are refused by all three helpers, web_link included, and no request reaches the
// server.
TEST(DocsCommon, IdsThatCannotBeASegmentSendNothing) {
  GoogleFixture f;
  for (const char* id : {"", ".", ".."}) {
    EXPECT_FALSE(fetch_document(f.client, id).has_value()) << id;
    EXPECT_FALSE(batch_update(f.client, id, nlohmann::json::array()).has_value()) << id;
    EXPECT_FALSE(web_link(f.client, id).has_value()) << id;
  }
  EXPECT_TRUE(f.google.requests().empty());
}

// An id that needs no encoding appears as given in the edit address.
TEST(DocsCommon, WebLinkIsTheEditAddress) {
  GoogleFixture f;
  auto link = web_link(f.client, "doc-1");
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(*link, "https://docs.google.com/document/d/doc-1/edit");
}

}  // namespace
}  // namespace suitebridge::docs
