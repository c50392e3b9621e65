/*
 * Builds the issue-report answer and installs the companion integration through HACS. report_issue
 * reads the config and states over REST, ignoring their failures, works out the installation
 * method from a container marker and an environment variable, and assembles diagnostics, two
 * Markdown templates, search URLs and one combined report. install_mcp_tools sends websocket
 * commands in a set order: HACS info, the repository list, an add only when the companion is not
 * listed, a poll for its repository id, the download, and finally an optional REST restart. The
 * platform and architecture names are fixed at compile time and feed both the templates and the
 * diagnostics.
 */
#include "tools/control/utility.hpp"

#include <cstdlib>
#include <optional>
#include <system_error>

#include "client/commands/hacs.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "config.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/json_members.hpp"
#include "util/restart.hpp"
#include "vexa/json_text.hpp"
#include "vexa/utf8.hpp"

namespace domobridge::tools::utility {

namespace {

// Markdown code fence that wraps the JSON blocks in the agent template and in the formatted
// report.
constexpr std::string_view kFence = "```";

// The Environment section both templates begin with; the bug template adds the entity count.
std::string environment_section(std::string_view version, std::string_view method, std::string_view ha_version) {
  // Platform and architecture end up on one line, e.g. "linux (x86_64)"; the section has no
  // trailing newline, so each template starts its next line itself.
  std::string out = "## Environment\n\n- **domobridge Version:** ";
  out += version;
  out += "\n- **Installation Method:** ";
  out += method;
  out += "\n- **Platform:** ";
  out += platform_name();
  out += " (";
  out += architecture_name();
  out += ")\n- **Home Assistant Version:** ";
  out += ha_version;
  return out;
}

std::string bug_template(std::string_view version, std::string_view method, std::string_view ha_version,
                         std::size_t entity_count) {
  // The entity count follows the version line directly; the template ends without a newline, which
  // formatted_report adds after it.
  return environment_section(version, method, ha_version) + "\n- **Entity Count:** " + std::to_string(entity_count) +
         "\n\n## Bug Description\n<!-- ONE clear sentence: What went wrong? -->\n\n\n## Steps to Reproduce\n1.\n2.\n3.\n\n"
         "## Expected vs Actual Behavior\n\n**Expected:**\n<!-- What should have happened? -->\n\n**Actual:**\n"
         "<!-- What actually happened? -->\n\n---\n\n**Privacy reminder:** Please review and anonymize sensitive "
         "information (tokens, IPs, personal names) before submitting.";
}

std::string agent_behavior_template(std::string_view version, std::string_view method, std::string_view ha_version) {
  // Unlike the bug template, there is no entity count; the parameters placeholder sits inside a
  // json code fence.
  return environment_section(version, method, ha_version) +
         "\n\n## Agent Behavior Issue\n\n**Tool/Command used:**\n<!-- Which MCP tool was called? -->\n\n"
         "**Input parameters:**\n" + std::string(kFence) + "json\n<!-- Paste the tool call parameters -->\n" +
         std::string(kFence) +
         "\n\n**Expected agent behavior:**\n<!-- What should the agent have done? -->\n\n**Actual agent behavior:**\n"
         "<!-- What did the agent actually do? -->\n\n## Reproduction steps\n1.\n2.\n3.\n\n---\n\n"
         "**Privacy reminder:** Please review and anonymize sensitive information before submitting.";
}

// Returned to the caller as it stands; nothing in this code applies these redactions.
constexpr std::string_view kAnonymizationGuide =
    "Before submitting, please review and redact:\n"
    "- Long-lived access tokens (replace with <TOKEN>)\n"
    "- IP addresses and hostnames (replace with <IP> or <HOST>)\n"
    "- GPS coordinates (replace with <LAT>, <LON>)\n"
    "- Personal names in entity/area names (replace with <NAME>)\n"
    "- Email addresses (replace with <EMAIL>)\n"
    "- Any other personally identifiable information";

// Built once on first call as a function-local static and returned by reference, so
// already_installed and a fresh install report the same list.
const Json& companion_services() {
  static const Json services = Json::array({"domobridge_tools.list_files - List files in allowed directories"});
  return services;
}

// Case is folded for ASCII letters only, and other bytes must be equal; lengths must match first.
// For example "Foo/Bar" equals "foo/bar", but "foo/bar " does not.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The first object of HACS's repository list whose full_name is the companion's repository.
const Json* find_companion(const Json& repositories) {
  // A non-array list gives nullptr, entries that are not objects are skipped, and the first match
  // wins.
  if (!repositories.is_array()) return nullptr;
  for (const auto& entry : repositories) {
    if (!entry.is_object()) continue;
    const Json* name = util::member(entry, "full_name");
    if (name && name->is_string() && ascii_iequals(name->get_ref<const std::string&>(), COMPANION_REPOSITORY))
      return &entry;
  }
  return nullptr;
}

// The companion's repository id in HACS's list: an unsigned number in decimal, or a text as it is.
std::optional<std::string> companion_id(const Json& repositories) {
  const Json* entry = find_companion(repositories);
  if (!entry) return std::nullopt;
  const Json* id = util::member(*entry, "id");
  if (!id) return std::nullopt;
  // A positive integer 42 gives "42"; a negative number, a float or any other type gives nullopt,
  // as does a missing id.
  if (id->is_number_unsigned()) return std::to_string(id->get<std::uint64_t>());
  if (id->is_string()) return id->get<std::string>();
  return std::nullopt;
}

Json already_installed(const Json& entry) {
  // A missing installed_version is reported as "unknown".
  const std::string installed = util::text_member_or(entry, "installed_version", "unknown");
  Json out = Json::object();
  out["already_installed"] = true;
  out["installed_version"] = installed;
  out["message"] = "domobridge_tools is already installed (version " + installed + ")";
  out["services"] = companion_services();
  return success_response(std::move(out));
}

// A bound on the poll's clock time that ten attempts never reach (each is a pause and one command
// of at most the pool's time limit); the poll ends by its count of attempts.
constexpr std::chrono::milliseconds kIdPollLimit = std::chrono::hours(1);

// Looks for the companion's id up to kIdPollAttempts times, each time after a pause. Nothing when
// it never shows up (or the call was cancelled); the error of a failing list command.
vexa::Result<std::optional<std::string>> poll_companion_id(WsPool& ws, const util::Clock& clock,
                                                           const util::CancelFlag& cancelled) {
  // These three are filled by the attempt lambda and read after poll_until returns.
  int attempts = 0;
  std::optional<std::string> id;
  std::optional<vexa::Error> failure;
  // poll_until pauses after each attempt that found nothing, so the pause before the first attempt
  // is taken here; the last attempt ends the poll whatever it found.
  clock.sleep_for(kIdPollInterval);
  util::poll_until(clock, kIdPollLimit, kIdPollInterval, [&] {
    ++attempts;
    auto list = ws.command(ha::commands::hacs_repositories_list());
    if (!list) {
      // A failing list command ends the poll at once; its error wins over any id found earlier.
      failure = std::move(list.error());
      return true;
    }
    id = companion_id(*list);
    // Stops once the id is found or the kIdPollAttempts-th attempt has run, whichever comes first.
    return id.has_value() || attempts == kIdPollAttempts;
  }, cancelled);
  // Without a failure the answer is the id, or nullopt when it never showed up or the poll was
  // cancelled.
  if (failure) return std::unexpected(std::move(*failure));
  return id;
}

}  // namespace

// Chosen at compile time by the first matching predefined macro; any other platform gives
// "unknown".
std::string_view platform_name() {
#if defined(__APPLE__)
  return "macos";
#elif defined(__linux__)
  return "linux";
#elif defined(_WIN32)
  return "windows";
#elif defined(__FreeBSD__)
  return "freebsd";
#else
  return "unknown";
#endif
}

// Only 64-bit RISC-V is named; 32-bit RISC-V and any other target give "unknown".
std::string_view architecture_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

// Form encoding of one byte: letters, digits and "-._~" stay, a space becomes "+", every other
// byte becomes %XX in uppercase hex. For example '/' gives "%2F", and each byte of a UTF-8
// sequence is encoded alone, so 0xC3 gives "%C3". The cast to unsigned char keeps b >> 4 within 0
// to 15 for bytes above 127.
std::string form_urlencode(char c) {
  const auto b = static_cast<unsigned char>(c);
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
      b == '_' || b == '~')
    return std::string(1, c);
  if (b == ' ') return "+";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string{'%', kHex[b >> 4], kHex[b & 0xF]};
}

std::string installation_method(const std::filesystem::path& container_marker) {
  std::error_code ignored;
  // A marker that is missing, or whose check fails (the error is ignored), gives "binary".
  if (!std::filesystem::exists(container_marker, ignored)) return "binary";
  // Only whether the token is there matters; its value is never kept or shown.
  const char* token = std::getenv("SUPERVISOR_TOKEN");
  // With the marker present, a set SUPERVISOR_TOKEN holding valid UTF-8 gives "addon"; otherwise
  // "docker".
  return token && vexa::is_valid_utf8(token) ? "addon" : "docker";
}

Json report_issue(const RestClient& rest, const params::ReportIssueParams& params, std::string_view server_version,
                  const std::filesystem::path& container_marker) {
  // Failures are dropped: the report never depends on Home Assistant answering.
  const Json config = util::value_or(rest.get_config(), Json::object());
  // A states answer that is not an array counts as 0 entities.
  const Json states = util::value_or(rest.get_states(), Json::array());
  const std::size_t entity_count = states.is_array() ? states.size() : 0;
  const std::string method = installation_method(container_marker);

  // A config without a string version, including a failed request's empty object, reports
  // "unknown".
  const std::string ha_version = util::text_member_or(config, "version", "unknown");

  Json diagnostic = Json::object();
  diagnostic["mcp_version"] = server_version;
  diagnostic["installation_method"] = method;
  diagnostic["ha_version"] = ha_version;
  diagnostic["entity_count"] = entity_count;
  diagnostic["platform"] = platform_name();
  diagnostic["arch"] = architecture_name();
  diagnostic["toolchain_version"] = "";
  diagnostic["location_name"] = util::copy_member(config, "location_name");
  diagnostic["time_zone"] = util::copy_member(config, "time_zone");

  const std::string title =
      "[Bug] Issue with domobridge " + std::string(server_version) + " on " + std::string(platform_name());
  const std::string bug = bug_template(server_version, method, ha_version, entity_count);
  const std::string agent = agent_behavior_template(server_version, method, ha_version);
  std::string encoded_title;
  // Encoded byte by byte, so the title can serve as search text in the first duplicate-check URL.
  for (char c : title) encoded_title += form_urlencode(c);
  const std::string issues = std::string(ISSUE_TRACKER_BASE) + "/issues";
  // Heading, the diagnostic JSON in a json code fence, then the bug template, ending in one
  // newline.
  const std::string report = "# " + title + "\n\n## Diagnostic Info\n\n" + std::string(kFence) + "json\n" +
                             vexa::json::dump(diagnostic, true) + "\n" + std::string(kFence) + "\n\n" + bug + "\n";

  Json out = Json::object();
  out["diagnostic_info"] = std::move(diagnostic);
  out["suggested_title"] = title;
  out["issue_template"] = bug;
  out["agent_behavior_template"] = agent;
  out["anonymization_guide"] = kAnonymizationGuide;
  // The first URL searches issues for the suggested title, the second lists all open issues.
  out["duplicate_check_urls"] =
      Json::array({issues + "?q=is%3Aissue+" + encoded_title, issues + "?q=is%3Aissue+is%3Aopen"});
  out["formatted_report"] = report;
  // Both log arrays are always empty; the note echoes the requested count, 0 when none was given.
  out["recent_logs"] = Json::array();
  out["startup_logs"] = Json::array();
  out["tool_call_log_note"] = "Tool call log buffer not available (requested " +
                              std::to_string(params.tool_call_count.value_or(0)) + " entries)";
  out["instructions"] = "Please include the diagnostic info above when reporting issues at " + issues;
  out["submit_url"] = issues + "/new";
  return success_response(std::move(out));
}

vexa::Result<Json> install_mcp_tools(WsPool& ws, const RestClient& rest, const params::InstallMcpToolsParams& params,
                                     const util::Clock& clock, const util::CancelFlag& cancelled) {
  // HACS info comes first: its failure is returned as the error, and no repository command is
  // sent.
  auto info = ws.command(ha::commands::hacs_info());
  if (!info) return std::unexpected(std::move(info.error()));
  // A non-empty disabled_reason stops the install with a SERVICE_CALL_FAILED body that carries the
  // reason.
  if (const std::string_view reason = util::text_member(*info, "disabled_reason"); !reason.empty()) {
    Json details = Json::object();
    details["disabled_reason"] = reason;
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "HACS is disabled: " + std::string(reason),
                          {"HACS requires a valid GitHub token to manage repositories",
                           "Configure a GitHub Personal Access Token in HACS settings"},
                          details);
  }

  auto listed = ws.command(ha::commands::hacs_repositories_list());
  if (!listed) return std::unexpected(std::move(listed.error()));
  // Listed and installed: answered at once with no further command. Listed but not installed: the
  // add is skipped. Not listed: it is added; the poll follows in both later cases.
  const Json* entry = find_companion(*listed);
  if (entry) {
    const Json* installed = util::member(*entry, "installed");
    if (installed && installed->is_boolean() && installed->get<bool>()) return already_installed(*entry);
  } else {
    // Sent once: the pool never repeats a command that was written.
    auto added = ws.command(ha::commands::hacs_repositories_add(COMPANION_REPOSITORY, "integration"));
    if (!added) return std::unexpected(std::move(added.error()));
  }

  // The poll runs even when the entry was already listed, and always pauses before its first
  // attempt.
  auto id = poll_companion_id(ws, clock, cancelled);
  if (!id) return std::unexpected(std::move(id.error()));
  // An id never resolved is a success body with installed false, not an error.
  if (!*id) {
    Json out = Json::object();
    out["installed"] = false;
    out["message"] = "Failed to resolve HACS repository ID after adding";
    return success_response(std::move(out));
  }

  // A failed download is returned as the error; nothing is restarted.
  auto downloaded = ws.command(ha::commands::hacs_repository_download(**id));
  if (!downloaded) return std::unexpected(std::move(downloaded.error()));

  Json out = Json::object();
  out["installed"] = true;
  out["repository"] = COMPANION_REPOSITORY;
  out["message"] = "domobridge_tools installed successfully";
  out["services"] = companion_services();
  // Without restart, the answer only tells the caller that a restart is needed to load the
  // integration.
  if (!params.restart) {
    out["note"] = "Restart Home Assistant for the integration to load.";
    return success_response(std::move(out));
  }
  auto restarted = rest.call_service("homeassistant", "restart", Json::object());
  // Reported as restarting when the call succeeds or util::restart_probably_started judges its
  // failure to be a restart under way; otherwise installed stays true and restart_error carries
  // the failure's message.
  if (restarted || util::restart_probably_started(restarted.error())) {
    out["message"] = "domobridge_tools installed successfully. Home Assistant is restarting.";
    out["restarted"] = true;
    out["note"] = "Wait 1-5 minutes for Home Assistant to restart.";
  } else {
    out["message"] = "domobridge_tools installed. Restart failed — please restart manually.";
    out["restart_error"] = restarted.error().message;
  }
  return success_response(std::move(out));
}

}  // namespace domobridge::tools::utility

namespace domobridge::tools {

BodyResult run_ha_report_issue(const ToolHandles& h, params::ReportIssueParams&& p) {
  // Passes only three arguments, so report_issue's container marker takes the value its
  // declaration gives it.
  return utility::report_issue(h.rest, p, h.config.server_version);
}

BodyResult run_ha_install_mcp_tools(const ToolHandles& h, params::InstallMcpToolsParams&& p) {
  // The tool's clock and cancel flag drive the id poll's pauses and its early end.
  return utility::install_mcp_tools(h.ws, h.rest, p, h.clock, h.cancelled);
}

}  // namespace domobridge::tools
