// docs_batch_update: a list of high-level operations, translated into Docs API requests and sent in
// one batch update, then a summary of what was applied.
#include <fmt/format.h>

#include "docs/common.hpp"
#include "docs/editing.hpp"
#include "docs/tools.hpp"
#include "docs/translate.hpp"
#include "google/reply.hpp"

namespace suitebridge::docs {
namespace {

using nlohmann::json;

// How many operation types the result lists in `operation_summary`.
constexpr std::size_t kSummaryTypes = 5;

// The ids of the tabs that `addDocumentTab` requests created: each such reply holds the new tab's
// properties, `tabId` among them.
json created_tabs(const json* replies) {
  json tabs = json::array();
  if (replies == nullptr) return tabs;
  for (const json& reply : *replies) {
    const json* added = object_member(reply, "addDocumentTab");
    const json* properties = added != nullptr ? object_member(*added, "tabProperties") : nullptr;
    if (properties == nullptr) continue;
    if (auto id = text_member(*properties, "tabId")) tabs.push_back(json{{"tab_id", *id}});
  }
  return tabs;
}

// The end index of the body's last element, or null when the fetch fails or the reply holds none.
json document_length(const GoogleClient& client, const std::string& document_id) {
  auto reply = client.get_with_params(document_url(client, document_id), {{"fields", "body/content(endIndex)"}});
  if (!reply) return nullptr;
  const json* body = object_member(*reply, "body");
  const json* content = body != nullptr ? array_member(*body, "content") : nullptr;
  if (content == nullptr || content->empty()) return nullptr;
  if (auto end = integer_member(content->back(), "endIndex")) return *end;
  return nullptr;
}

}  // namespace

vexa::Result<json> run_docs_batch_update(const GoogleClient& client, tools::BatchUpdateDocParams&& p) {
  if (auto id = check_document_id(client, p.document_id); !id) return vexa::fail(id.error());
  if (p.operations.empty()) return vexa::fail("No operations provided. Please provide at least one operation.");

  json requests = json::array();
  std::vector<std::string> types;
  for (const json& operation : p.operations) {
    std::string type = google::text_member(operation, "type").value_or("unknown");
    auto translated = map_batch_operation(operation);
    if (!translated) {
      return vexa::fail(fmt::format("Failed to map operation '{}': {}", type, translated.error().message));
    }
    for (json& request : *translated) requests.push_back(std::move(request));
    types.push_back(std::move(type));
  }
  if (requests.empty()) return json{{"message", "No valid requests could be built from operations"}};

  const std::size_t requests_count = requests.size();
  auto reply = batch_update(client, p.document_id, std::move(requests));
  if (!reply) return vexa::fail(reply.error().context("Failed to execute batch update"));
  const json* replies = array_member(*reply, "replies");
  const std::size_t replies_count = replies != nullptr ? replies->size() : 0;

  auto link = web_link(client, p.document_id);
  if (!link) return vexa::fail(link.error());
  const std::string all_types = fmt::format("{}", fmt::join(types, ", "));
  json result = json::object();
  result["created_tabs"] = created_tabs(replies);
  result["document_id"] = p.document_id;
  result["document_length"] = document_length(client, p.document_id);
  result["link"] = *link;
  result["message"] =
      fmt::format("Successfully executed {} operations ({}) on document {}", p.operations.size(), all_types, p.document_id);
  result["operation_summary"] =
      std::vector<std::string>(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(std::min(types.size(), kSummaryTypes)));
  result["operations_count"] = p.operations.size();
  result["replies_count"] = replies_count;
  result["requests_count"] = requests_count;
  result["summary"] = fmt::format("Applied {} operations to document '{}'\nOperations: {}\nResults: {} API requests executed, {} replies\nLink: {}",
                                  p.operations.size(), p.document_id, all_types, requests_count, replies_count, *link);
  return result;
}

}  // namespace suitebridge::docs
