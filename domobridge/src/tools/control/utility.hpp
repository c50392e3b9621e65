#pragma once
// ha_report_issue: the diagnostics, templates and addresses a user needs to file a bug report about
// this server. ha_install_mcp_tools: the companion component installed through HACS, and Home
// Assistant restarted afterwards when asked.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "util/clock.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
class WsPool;
}  // namespace domobridge

namespace domobridge::tools::utility {

using Json = nlohmann::ordered_json;

// The project's repository on its code-hosting service. Its issue list is ISSUE_TRACKER_BASE +
// "/issues"; the page for a new issue ISSUE_TRACKER_BASE + "/issues/new".
inline constexpr std::string_view ISSUE_TRACKER_BASE = "https://github.com/vexa-tools/domobridge";

// The same repository as HACS names it (owner/name); it publishes the companion component.
inline constexpr std::string_view COMPANION_REPOSITORY = "vexa-tools/domobridge";

// The file whose presence says that the server runs in a container.
inline constexpr std::string_view kContainerMarker = "/.dockerenv";

// The operating system and the processor architecture the program was built for ("linux", "x86_64").
std::string_view platform_name();
std::string_view architecture_name();

// One character as a form encodes it: ASCII letters, digits and "-", ".", "_", "~" unchanged, a
// space as "+", anything else as "%" and two upper-case hexadecimal digits.
std::string form_urlencode(char c);

// "addon" when the container marker exists and SUPERVISOR_TOKEN is set to valid UTF-8 (whatever its
// value, which is never read further), "docker" when only the marker exists, else "binary".
std::string installation_method(const std::filesystem::path& container_marker);

// The report of ha_report_issue. Never fails: the configuration and the states that cannot be read
// count as empty, and their errors leave no trace in the report.
Json report_issue(const RestClient& rest, const params::ReportIssueParams& params, std::string_view server_version,
                  const std::filesystem::path& container_marker = kContainerMarker);

// The pause before each look for the repository's id after it was added, and how many looks.
inline constexpr std::chrono::milliseconds kIdPollInterval{1000};
inline constexpr int kIdPollAttempts = 10;

// ha_install_mcp_tools. A failing HACS command ends the call with its error; steps already done stay
// done. The restart follows only a finished download, and its failure is reported in the result.
vexa::Result<Json> install_mcp_tools(WsPool& ws, const RestClient& rest, const params::InstallMcpToolsParams& params,
                                     const util::Clock& clock, const util::CancelFlag& cancelled = {});

}  // namespace domobridge::tools::utility
