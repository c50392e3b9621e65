#include "tools/handles.hpp"

#include "server.hpp"

namespace domobridge::tools {

ToolHandles ToolHandles::of(const DomobridgeServer& server, util::CancelFlag cancelled) {
  const util::Clock& clock = server.clock ? *server.clock : util::system_clock();
  return ToolHandles{*server.rest, *server.ws, *server.config, *server.operations, clock, std::move(cancelled),
                     server.ws};
}

}  // namespace domobridge::tools
