/*
 * Keeps a server's JSON-RPC handlers by method name and calls them. add stores a handler, and
 * add_result and add_not_found wrap a fixed result text or a -32601 error as handlers. dispatch
 * looks the method up and calls its handler, or answers -32601 with the method name when none is
 * stored. add_standard_methods fills in the answers that every server shares.
 */
#include "vexa/mcp/server.hpp"

namespace vexa::mcp {

// A later add under the same name replaces the earlier handler, so a server can override a
// standard method by adding its own after add_standard_methods.
void MethodTable::add(std::string method, Handler handler) { handlers_[std::move(method)] = std::move(handler); }

void MethodTable::add_result(std::string method, std::string result_json) {
  add(std::move(method), [result = std::move(result_json)](Request, RequestContext) -> Outcome { return result; });
}

void MethodTable::add_not_found(std::string method) {
  add(std::move(method), [](Request request, RequestContext) -> Outcome {
    return std::unexpected(RpcError{kMethodNotFound, std::move(request.method), {}});
  });
}

Outcome MethodTable::dispatch(Request request, RequestContext context) const {
  auto it = handlers_.find(request.method);
  if (it == handlers_.end()) return std::unexpected(RpcError{kMethodNotFound, std::move(request.method), {}});
  return it->second(std::move(request), std::move(context));
}

Handler MethodTable::handler() const {
  // Captures this, so every copy of the returned Handler needs the table alive.
  return [this](Request request, RequestContext context) { return dispatch(std::move(request), std::move(context)); };
}

void add_standard_methods(MethodTable& table) {
  table.add_result("ping", "{}");
  table.add_result("prompts/list", R"({"prompts":[]})");
  table.add_result("resources/list", R"({"resources":[]})");
  table.add_result("resources/templates/list", R"({"resourceTemplates":[]})");
  table.add_result("completion/complete", R"({"completion":{"values":[]}})");
  for (const char* method :
       {"prompts/get", "resources/read", "resources/subscribe", "resources/unsubscribe", "logging/setLevel"}) {
    table.add_not_found(method);
  }
}

}  // namespace vexa::mcp
