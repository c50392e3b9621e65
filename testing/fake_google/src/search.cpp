/*
 * Serves paged fake search results at kSearchPath for a fixed total, reading a 1-based start and a
 * page size num from the query.
 */
#include "vexa/fake/google/search.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include <nlohmann/json.hpp>

namespace vexa::fake::search {

void serve_results(FakeHttpServer& google, int total) {
  google.on("GET", kSearchPath, [total](const RecordedRequest& request) {
    int start = 1;
    int num = 10;
    for (const auto& [name, value] : request.query_pairs()) {
      // A value that doesn't parse leaves the default, start 1 and num 10.
      if (name == "start") std::from_chars(value.data(), value.data() + value.size(), start);
      if (name == "num") std::from_chars(value.data(), value.data() + value.size(), num);
    }
    nlohmann::json items = nlohmann::json::array();
    // E.g. total 25, start 11, num 10 gives items 11 to 20 and a nextPage at 21; start 21 gives
    // items 21 to 25 and no nextPage. A start past the total gives no items field.
    const int last = std::min(total, start + num - 1);
    for (int n = start; n <= last; ++n) {
      items.push_back({{"title", "Result " + std::to_string(n)},
                       {"link", "https://example.com/" + std::to_string(n)},
                       {"snippet", "Snippet " + std::to_string(n)}});
    }
    nlohmann::json body = {{"context", {{"title", "Fake engine"}}},
                           {"searchInformation", {{"totalResults", std::to_string(total)}, {"searchTime", 0.25}}}};
    if (!items.empty()) body["items"] = std::move(items);
    nlohmann::json queries = {{"request", nlohmann::json::array({{{"startIndex", start}}})}};
    if (last < total) queries["nextPage"] = nlohmann::json::array({{{"startIndex", last + 1}}});
    body["queries"] = std::move(queries);
    return Reply::json(200, body.dump());
  });
}

}  // namespace vexa::fake::search
