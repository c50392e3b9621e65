/*
 * Implements the suitebridge MCP server. The constructor fills one method table with the fixed
 * initialize and tools/list answers, the tools/call handler and the standard methods, and
 * dispatch_request hands every request to that table. call_tool checks the shape of a call and
 * finds its catalogue entry, whose route runs the tool. The Google client sits in a Slot guarded
 * by a shared_mutex and is filled lazily by get_client through the loader.
 */
#include "server.hpp"

#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>

#include "tools/catalog.hpp"
#include "vexa/json_text.hpp"
#include "vexa/log.hpp"

namespace suitebridge {

namespace {

constexpr const char* kTarget = "suitebridge::server";

vexa::mcp::RpcError rpc_error(int code, std::string message) { return vexa::mcp::RpcError{code, std::move(message), {}}; }

// The JSON kind of a value in the words of a binding message.
std::string found_kind(const nlohmann::json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return fmt::format("boolean `{}`", value.get<bool>());
  // Dumping keeps the exact JSON form. For example, params of true give "invalid type: boolean
  // `true`, expected a map".
  if (value.is_number_integer()) return fmt::format("integer `{}`", vexa::json::dump(value));
  if (value.is_number()) return fmt::format("floating point `{}`", vexa::json::dump(value));
  if (value.is_string()) return fmt::format("string {}", vexa::json::dump(value));
  if (value.is_array()) return "sequence";
  return "map";
}

vexa::mcp::Outcome call_tool(SuitebridgeServer& server, const nlohmann::ordered_json* request_params) {
  // suitebridge works with sorted objects throughout.
  const nlohmann::json params = request_params != nullptr ? nlohmann::json(*request_params) : nlohmann::json();
  if (!params.is_object()) return std::unexpected(rpc_error(-32602, "invalid type: " + found_kind(params) + ", expected a map"));
  auto name = params.find("name");
  if (name == params.end()) return std::unexpected(rpc_error(-32602, "missing field `name`"));
  if (!name->is_string()) {
    return std::unexpected(rpc_error(-32602, "invalid type: " + found_kind(*name) + ", expected a string"));
  }
  const nlohmann::json* arguments = nullptr;
  // A null arguments member is treated as missing, so the route receives a null pointer.
  if (auto args = params.find("arguments"); args != params.end() && !args->is_null()) {
    if (!args->is_object()) {
      return std::unexpected(rpc_error(-32602, "invalid type: " + found_kind(*args) + ", expected a map"));
    }
    arguments = &*args;
  }
  const auto* entry = server.tool_catalog().find(name->get_ref<const std::string&>());
  // An unknown name gets the catalogue's own not-found error.
  if (entry == nullptr) return std::unexpected(tools::ToolCatalog::tool_not_found());
  return (*entry->route)(server, arguments);
}

}  // namespace

// The mutex guards client; loader is set once by the constructor and is only called under the
// write lock.
struct SuitebridgeServer::Slot {
  std::shared_mutex mutex;
  std::optional<google::GoogleClient> client;
  ClientLoader loader;
};

SuitebridgeServer::SuitebridgeServer(std::optional<google::GoogleClient> client, ClientLoader loader,
                                     const tools::ToolCatalog* catalog)
    : slot_(std::make_shared<Slot>()), catalog_(catalog != nullptr ? catalog : &tools::tool_catalog()) {
  slot_->client = std::move(client);
  // With the empty loader replaced, get_client can always call it.
  slot_->loader = loader ? std::move(loader) : ClientLoader([] { return google::GoogleClient::from_env(); });

  // initialize is answered the same way every time, whatever protocol version the client asks for.
  methods_.add_result("initialize", server_info());
  // The tools list is built once here and served from then on.
  methods_.add_result("tools/list", catalog_->list_result_json());
  methods_.add("tools/call", [this](vexa::mcp::Request request, vexa::mcp::RequestContext) {
    return call_tool(*this, request.params.get());
  });
  // ping, the empty prompt/resource/completion lists, and -32601 (message: the method's name) for the
  // prompt and resource reads, subscriptions, logging/setLevel and every other method.
  vexa::mcp::add_standard_methods(methods_);
}

std::expected<google::GoogleClient, vexa::mcp::RpcError> SuitebridgeServer::get_client() {
  {
    std::shared_lock lock(slot_->mutex);
    // Concurrent calls share this read path once the slot is filled, each getting its own copy.
    if (slot_->client) return *slot_->client;
  }
  std::unique_lock lock(slot_->mutex);
  // Another call may have filled the slot while this one waited for the write lock.
  if (slot_->client) return *slot_->client;
  // The loader runs while holding the write lock, so other callers wait for it. A failure leaves
  // the slot empty, so the next call tries again.
  auto loaded = slot_->loader();
  if (!loaded) {
    // The reason (a missing variable, say) is shown nowhere: the answer tells the user what to do.
    return std::unexpected(rpc_error(kNotAuthenticatedCode, std::string(kNotAuthenticatedMessage)));
  }
  VLOG_INFO(kTarget, "Lazy-loaded Google credentials");
  slot_->client = std::move(*loaded);
  return *slot_->client;
}

std::string SuitebridgeServer::server_info() {
  nlohmann::json info;
  info["protocolVersion"] = "2024-11-05";
  info["capabilities"] = {{"tools", nlohmann::json::object()}};
  info["serverInfo"] = {{"name", "suitebridge"}, {"version", "0.1.0"}};
  info["instructions"] =
      "Suitebridge Server \u2014 111 tools across 12 Google services.\n\n"
      "Services: Docs, Gmail, Drive, Calendar, Sheets, Slides, Forms, Chat, Tasks, Contacts, Apps Script, "
      "Custom Search.\n\n"
      "All tools require Google OAuth authentication. If you get auth errors, the user needs to run the OAuth "
      "flow first.";
  return vexa::json::dump(info);
}

vexa::mcp::Outcome SuitebridgeServer::dispatch_request(vexa::mcp::Request request,
                                                       vexa::mcp::RequestContext context) const {
  return methods_.dispatch(std::move(request), std::move(context));
}

// Objects are pretty-printed text inside the one text item.
vexa::mcp::Outcome json_result(const nlohmann::json& value) { return text_result(vexa::json::dump(value, /*pretty=*/true)); }

vexa::mcp::Outcome text_result(std::string_view text) {
  nlohmann::json item;
  item["type"] = "text";
  item["text"] = text;
  nlohmann::json result;
  result["content"] = nlohmann::json::array({std::move(item)});
  result["isError"] = false;
  return vexa::json::dump(result);
}

std::unexpected<vexa::mcp::RpcError> tool_error(const vexa::Error& error) {
  // Causes are not included in the answer.
  return std::unexpected(rpc_error(-32603, error.message));
}

}  // namespace suitebridge
