// Web search through a Programmable Search engine (the Custom Search JSON API), page by page, and the
// engine's own information.
//
// The API key travels as the query pair `key`: the client writes it redacted into its log lines, and
// any error text that might echo the address has it replaced here, so the key reaches no log line,
// error or answer.
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "google/reply.hpp"
#include "search/config.hpp"
#include "search/tools.hpp"

namespace suitebridge::search {

namespace {

using nlohmann::json;

// Custom Search gives at most 10 results a request and none past result 100, so the last page
// starts at 91.
constexpr std::uint32_t kPageLimit = 10;
constexpr std::uint32_t kLastStart = 91;

// The error of a search request with every occurrence of the key replaced.
vexa::Error without_key(vexa::Error error, const std::string& key) {
  if (key.empty()) return error;
  for (std::size_t at = error.message.find(key); at != std::string::npos; at = error.message.find(key, at)) {
    error.message.replace(at, key.size(), "[redacted]");
    at += std::string_view("[redacted]").size();
  }
  error.cause.reset();
  return error;
}

vexa::Result<json> search_page(const GoogleClient& client, const SearchConfig& config, google::QueryPairs pairs) {
  pairs.insert(pairs.begin(), {{"key", config.api_key}, {"cx", config.engine_id}});
  auto reply = client.get_with_params(client.url(google::Host::SearchApi, "/customsearch/v1"), pairs);
  if (!reply) return vexa::fail(without_key(reply.error(), config.api_key));
  return reply;
}

// The search's pairs after key and cx: the query, the page, and the restrictions that are set.
google::QueryPairs page_query(const std::string& query, std::uint32_t size, std::uint32_t start) {
  google::QueryPairs pairs = {{"q", query}, {"num", std::to_string(size)}, {"start", std::to_string(start)}};
  if (auto site = env_text("GOOGLE_CSE_SITE")) {
    pairs.emplace_back("siteSearch", std::move(*site));
    pairs.emplace_back("siteSearchFilter", "i");
  }
  if (auto file_type = env_text("GOOGLE_CSE_FILETYPE")) pairs.emplace_back("fileType", std::move(*file_type));
  if (auto language = env_text("GOOGLE_CSE_LANGUAGE")) pairs.emplace_back("lr", std::move(*language));
  return pairs;
}

bool has_next_page(const json& reply) {
  const json* queries = google::member(reply, "queries");
  const json* next = queries != nullptr ? google::member(*queries, "nextPage") : nullptr;
  return next != nullptr && next->is_array() && !next->empty();
}

std::string result_listing(const std::string& query, const json& items) {
  std::string out = fmt::format("Search results for '{}' ({} results):", query, items.size());
  std::size_t n = 0;
  for (const json& item : items) {
    out += fmt::format("\n\n{}. {}", ++n, google::text_member(item, "title").value_or("(no title)"));
    if (auto link = google::text_member(item, "link"); link && !link->empty()) out += "\n   URL: " + *link;
    if (auto snippet = google::text_member(item, "snippet"); snippet && !snippet->empty()) {
      std::replace(snippet->begin(), snippet->end(), '\n', ' ');
      out += "\n   " + *snippet;
    }
  }
  return out;
}

}  // namespace

vexa::Result<json> run_search_custom(const GoogleClient& client, tools::CustomSearchParams&& p) {
  auto config = SearchConfig::from_env();
  if (!config) return vexa::fail(config.error());

  json items = json::array();
  std::uint32_t start = 1;
  std::string total_results = "0";
  double search_time = 0.0;
  while (items.size() < p.max_results) {
    const auto size = std::min<std::uint32_t>(static_cast<std::uint32_t>(p.max_results - items.size()), kPageLimit);
    auto reply = search_page(client, *config, page_query(p.query, size, start));
    if (!reply) return vexa::fail(reply.error());
    if (items.empty()) {
      if (!reply->is_object()) break;
      if (const json* information = google::member(*reply, "searchInformation")) {
        total_results = google::text_member(*information, "totalResults").value_or("0");
        const json* time = google::member(*information, "searchTime");
        search_time = time != nullptr && time->is_number() ? time->get<double>() : 0.0;
      }
    }
    const json* page = google::member(*reply, "items");
    if (page == nullptr || !page->is_array() || page->empty()) break;
    items.insert(items.end(), page->begin(), page->end());
    if (!has_next_page(*reply)) break;
    start += size;
    if (start > kLastStart) break;
  }
  if (items.size() > p.max_results) items.erase(items.begin() + p.max_results, items.end());

  json result;
  result["summary"] = result_listing(p.query, items);
  result["searchInformation"] = {{"totalResults", total_results}, {"searchTime", search_time}};
  result["resultCount"] = items.size();
  result["items"] = std::move(items);
  return result;
}

vexa::Result<json> run_search_get_engine_info(const GoogleClient& client, tools::GetSearchEngineInfoParams&&) {
  auto config = SearchConfig::from_env();
  if (!config) return vexa::fail(config.error());
  auto reply = search_page(client, *config, {{"q", "test"}, {"num", "1"}});
  if (!reply) return vexa::fail(reply.error());
  const json context = google::copied_member(*reply, "context");
  json result;
  result["summary"] = "Search engine: " + google::text_member(context, "title").value_or("Unknown");
  result["context"] = context;
  result["searchInformation"] = google::copied_member(*reply, "searchInformation");
  return result;
}

}  // namespace suitebridge::search
