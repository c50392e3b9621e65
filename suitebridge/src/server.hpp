#pragma once
// The MCP server object of suitebridge: the client slot that holds the Google client, the tool
// catalogue, the server information and the request handler.
//
// Tool bodies never see the server: the catalogue's route (tools/catalog.cpp) takes the client with
// `get_client`, which hands out a copy of the one `GoogleClient` (filling the slot from the environment
// on first need) or the -32600 error that answers the call, and passes the client to the body
// (tools/frame.hpp).
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"
#include "vexa/error.hpp"
#include "vexa/mcp/server.hpp"
#include "vexa/mcp/types.hpp"

namespace suitebridge {

namespace tools {
class ToolCatalog;
}

// The message of the -32600 error of `get_client`.
inline constexpr std::string_view kNotAuthenticatedMessage =
    "Google Workspace not authenticated. Run the OAuth flow first (--auth) or configure credentials "
    "in Vexa Integrations.";
inline constexpr int kNotAuthenticatedCode = -32600;

class SuitebridgeServer {
 public:
  // Builds a client when the slot is empty; `GoogleClient::from_env` unless a test injects another.
  using ClientLoader = std::function<vexa::Result<google::GoogleClient>()>;

  // `client`: the client that start-up found in the environment, if any. `loader`: how an empty slot
  // is filled later (empty: `GoogleClient::from_env` with default options). `catalog`: the tool
  // catalogue (null: `tools::tool_catalog()`).
  explicit SuitebridgeServer(std::optional<google::GoogleClient> client = std::nullopt,
                             ClientLoader loader = {}, const tools::ToolCatalog* catalog = nullptr);
  // Tool bodies and the framework hold the server by reference for its whole life.
  SuitebridgeServer(const SuitebridgeServer&) = delete;
  SuitebridgeServer& operator=(const SuitebridgeServer&) = delete;

  // A copy of the Google client. An empty slot is filled once, under the write lock, from the loader;
  // when that fails the result is the -32600 error (the failure's own text is dropped).
  [[nodiscard]] std::expected<google::GoogleClient, vexa::mcp::RpcError> get_client();

  // The `initialize` result as JSON text.
  [[nodiscard]] static std::string server_info();

  [[nodiscard]] const tools::ToolCatalog& tool_catalog() const { return *catalog_; }

  // The answer to one MCP request; the framework's request handler.
  [[nodiscard]] vexa::mcp::Outcome dispatch_request(vexa::mcp::Request request, vexa::mcp::RequestContext context) const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
  const tools::ToolCatalog* catalog_;
  vexa::mcp::MethodTable methods_;
};

// A successful tool result whose one text item is `value` written as pretty JSON (two-space indent,
// keys sorted), `isError` false.
[[nodiscard]] vexa::mcp::Outcome json_result(const nlohmann::json& value);

// A successful tool result whose one text item is `text` as it is, `isError` false.
[[nodiscard]] vexa::mcp::Outcome text_result(std::string_view text);

// The -32603 answer of a failing tool body: the error's outermost message, no data.
[[nodiscard]] std::unexpected<vexa::mcp::RpcError> tool_error(const vexa::Error& error);

}  // namespace suitebridge
