#pragma once
// The Custom Search JSON API for the fake Google: an engine whose results are numbered, served page by
// page from the request's `start` and `num`, with queries.nextPage while results remain.
//
//   vexa::fake::search::serve_results(google, 25);
//   // GET /customsearch/v1?...&num=10&start=11 answers results 11 to 20, {"title":"Result 11",
//   // "link":"https://example.com/11","snippet":"Snippet 11"} ..., and a nextPage.
#include "vexa/fake/http_server.hpp"

namespace vexa::fake::search {

inline constexpr const char* kSearchPath = "/customsearch/v1";

// Serves `total` results; searchInformation holds totalResults (the total as text) and searchTime 0.25,
// and context the title "Fake engine".
void serve_results(FakeHttpServer& google, int total);

}  // namespace vexa::fake::search
