/*
 * Routes each MCP request to its answer. dispatch_request handles initialize, tools/list and
 * tools/call itself and passes every other method to a method table built once from the
 * framework's standard answers plus the task methods. For tools/call, call_tool validates the
 * params and moves the arguments out of the request. It then looks the tool up in the server's
 * catalogue and hands a ToolCallContext to that entry's route.
 */
#include "server.hpp"

#include <nlohmann/json.hpp>

#include "tools/catalog.hpp"
#include "vexa/json_text.hpp"
#include "vexa/log.hpp"

namespace domobridge {
namespace {

using vexa::mcp::Outcome;
using vexa::mcp::RpcError;

std::unexpected<RpcError> rpc_error(int code, std::string message) {
  return std::unexpected(RpcError{code, std::move(message), {}});
}

// The fixed answers: the framework's standard ones and the task methods this server does not offer.
const vexa::mcp::MethodTable& fixed_methods() {
  // Built on first use; every later request shares the same table.
  static const vexa::mcp::MethodTable table = [] {
    vexa::mcp::MethodTable t;
    vexa::mcp::add_standard_methods(t);
    for (const char* method : {"tasks/get", "tasks/list", "tasks/result", "tasks/cancel"}) t.add_not_found(method);
    return t;
  }();
  return table;
}

Outcome call_tool(const DomobridgeServer& server, vexa::mcp::Request& request, vexa::mcp::RequestContext context) {
  nlohmann::ordered_json no_params = nlohmann::ordered_json::object();
  // The request owns its params, so the arguments can be moved out rather than copied.
  nlohmann::ordered_json& params = request.params ? *request.params : no_params;

  auto name = params.find("name");
  // The checks run in the order name, arguments, task, lookup, so a request missing `name` reports
  // that even if its arguments are also malformed.
  if (name == params.end()) return rpc_error(vexa::mcp::kInvalidParams, "invalid params: missing field `name`");
  if (!name->is_string()) return rpc_error(vexa::mcp::kInvalidParams, "invalid params: `name` must be a string");
  std::string tool_name = name->get<std::string>();

  std::shared_ptr<const nlohmann::ordered_json> arguments;
  // A null `arguments` counts as absent, and the tool then receives an empty pointer.
  if (auto args = params.find("arguments"); args != params.end() && !args->is_null()) {
    if (!args->is_object()) {
      return rpc_error(vexa::mcp::kInvalidParams, "invalid params: `arguments` must be an object");
    }
    arguments = std::make_shared<const nlohmann::ordered_json>(std::move(*args));
  }

  // Any non-null `task` fails the call with an internal error before the tool is even looked up.
  if (auto task = params.find("task"); task != params.end() && !task->is_null()) {
    VLOG_INFO(vexa::mcp::kLogTarget, "Enqueueing task for tool call: {}", tool_name);
    return rpc_error(vexa::mcp::kInternalError, "Task processing not implemented");
  }

  const tools::ToolEntry* entry = server.tools ? server.tools->find(tool_name) : nullptr;
  // An unknown name and a catalogue entry without a route both answer invalid params, not
  // method-not-found.
  if (!entry || !entry->route) return rpc_error(vexa::mcp::kInvalidParams, "tool not found");

  tools::ToolCallContext call;
  call.request = std::move(context);
  call.server = &server;
  call.name = std::move(tool_name);
  call.arguments = std::move(arguments);
  return (*entry->route)(std::move(call));
}

}  // namespace

const std::string& DomobridgeServer::server_info() {
  // Serialized once; every initialize gets the same text with protocolVersion fixed at
  // kProtocolVersion.
  static const std::string text = [] {
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    info["protocolVersion"] = kProtocolVersion;
    info["capabilities"] = {{"tools", nlohmann::ordered_json::object()}};
    info["serverInfo"] = {{"name", "vexa-mcp"}, {"version", "0.1.0"}};
    info["instructions"] =
        "Domobridge Server \u2014 search entities, call services, manage automations, control devices, view "
        "history, and more. Use ha_search_entities to find entities and ha_call_service to control them.";
    return vexa::json::dump(info);
  }();
  return text;
}

Outcome DomobridgeServer::dispatch_request(vexa::mcp::Request request, vexa::mcp::RequestContext context) const {
  if (request.method == "initialize") return server_info();
  if (request.method == "tools/list") {
    // Without a catalogue the list is empty rather than an error.
    if (!tools) return std::string(R"({"tools":[]})");
    return tools->list_result_json();
  }
  if (request.method == "tools/call") return call_tool(*this, request, std::move(context));
  return fixed_methods().dispatch(std::move(request), std::move(context));
}

std::string negotiate_protocol_version(std::string_view requested, std::string_view offered) {
  // The comparison is bytewise. With equal-length dates it picks the earlier one: a request for
  // "2024-11-05" gets "2024-11-05", while a request for "2025-06-18" gets our "2025-03-26".
  return std::string(requested < offered ? requested : offered);
}

}  // namespace domobridge
