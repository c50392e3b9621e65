#pragma once
// The file tools: ha_list_files, ha_read_file, ha_write_file and ha_delete_file. The server touches
// no file itself: each tool calls a service of the companion component, which runs inside Home
// Assistant and decides which directories may be used. The tools do not consult
// DOMOB_ENABLE_FILESYSTEM_TOOLS: they are always listed and callable.
#include <string_view>

#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
}

namespace domobridge::tools::filesystem {

// The companion component's domain, in which its file services live.
inline constexpr std::string_view kCompanionDomain = "domobridge_tools";

// Succeeds when Home Assistant lists the companion's domain among its services; fails with the
// not-installed text otherwise. A failure of the request itself is passed on unchanged.
vexa::Result<void> require_companion_component(const RestClient& rest);

}  // namespace domobridge::tools::filesystem
