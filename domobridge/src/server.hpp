#pragma once
// The MCP server object: the shared clients, stores and the tool catalogue that every tool call uses.
#include <memory>

namespace domobridge {

struct HaConfig;
class RestClient;
class WsPool;
class OperationStore;
namespace tools {
class ToolCatalog;
}

struct DomobridgeServer {
  std::shared_ptr<RestClient> rest;
  std::shared_ptr<WsPool> ws;
  std::shared_ptr<const HaConfig> config;
  std::shared_ptr<OperationStore> operations;
  std::shared_ptr<const tools::ToolCatalog> tools;
};

}  // namespace domobridge
