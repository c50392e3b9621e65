/*
 * Builds one call's handles from cancellation-aware copies of the server's REST client and
 * WebSocket pool. Shared pointers inside the handles own these copies, so `rest` and `ws` stay
 * valid in every copy of the handles. The server's clock is used when set, otherwise the system
 * clock.
 */
#include "tools/handles.hpp"

#include "client/pool.hpp"
#include "client/rest.hpp"
#include "server.hpp"

namespace domobridge::tools {

ToolHandles ToolHandles::of(const DomobridgeServer& server, util::CancelFlag cancelled) {
  const util::Clock& clock = server.clock ? *server.clock : util::system_clock();
  auto rest = std::make_shared<const RestClient>(server.rest->with_cancellation(cancelled));
  auto ws = std::make_shared<WsPool>(server.ws->with_cancellation(cancelled));
  return ToolHandles{*rest, *ws, *server.config, *server.operations, clock, std::move(cancelled), ws, rest};
}

}  // namespace domobridge::tools
