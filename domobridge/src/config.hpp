#pragma once
// The settings of domobridge (`HaConfig`), read once at start-up from the environment, with the Home
// Assistant URL and token also taken from the settings file ~/.vexa/home-assistant-config.yaml.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vexa/error.hpp"

namespace domobridge {

// The outside services that the Supervisor tools reach besides Home Assistant, with their time
// limits and the most they read of one answer. The hosts are scheme and host without a trailing
// slash; tests point them at a loopback fake.
struct OutsideServices {
  std::string github_api = "https://api.github.com";            // releases by tag
  std::string github_raw = "https://raw.githubusercontent.com";  // changelog files
  std::string github_web = "https://github.com";                 // release pages named by update entities
  std::string ha_website = "https://www.home-assistant.io";      // the release blog under /blog/
  // ha_call_addon_api's direct request when the call names no `timeout`.
  std::chrono::milliseconds addon_request_limit{std::chrono::seconds(30)};
  // One GitHub request for an entity's release notes, and one request of the Core release history.
  std::chrono::milliseconds github_request_limit{std::chrono::seconds(15)};
  std::chrono::milliseconds release_history_request_limit{std::chrono::seconds(20)};
  // The most bytes read of one GitHub or blog answer; longer notes are cut on a character boundary.
  std::size_t release_notes_body_limit = std::size_t{2} * 1024 * 1024;
  // The most bytes read of one answer of an add-on's own API.
  std::size_t addon_body_limit = std::size_t{16} * 1024 * 1024;

  // Every host at `base` ("http://127.0.0.1:<port>"); limits unchanged.
  static OutsideServices at(std::string_view base);
};

// Process-level tests point every outside service at one loopback fake by setting this variable to
// "http://127.0.0.1:<port>" (or localhost, or [::1]); any other value is ignored with a warning.
inline constexpr const char* kTestLoopbackVariable = "DOMOBRIDGE_TEST_LOOPBACK";

// (vexa::http::loopback_base decides which values are accepted.)

// The origin (scheme and host) under which inline dashboard resources are registered: every browser
// that opens a dashboard loads their code from it, so it is never assumed; unset, inline resources are
// refused. Accepted only as "https://" and a host name or address with an optional port.
inline constexpr const char* kInlineResourceVariable = "INLINE_RESOURCE_BASE_URL";

// `value` as an inline-resource origin, trailing slashes removed; nothing when it is not "https://"
// followed by a host (letters, digits, '-', '.', an IPv6 address in brackets) and an optional port.
std::optional<std::string> inline_resource_origin(std::string_view value);

struct HaConfig {
  std::string ha_url;    // without trailing slashes; empty when not configured
  std::string ha_token;  // empty when not configured
  std::uint32_t fuzzy_threshold = 60;
  std::uint64_t timeout_secs = 30;
  std::uint32_t max_retries = 3;
  std::uint64_t entity_search_limit = 20;
  bool enable_websocket = true;
  bool debug = false;
  std::string log_level = "INFO";
  std::string server_name = "domobridge";
  std::string server_version = "0.1.0";
  std::string environment = "development";
  std::string enabled_tool_modules = "all";
  bool enable_yaml_config_editing = false;
  bool enable_tool_search = false;
  bool enable_skills = true;
  bool enable_skills_as_tools = true;
  std::string backup_hint = "normal";
  bool enable_dashboard_partial_tools = true;
  bool enable_filesystem_tools = false;
  // GitHub, Home Assistant's website and the limits of requests to them and to add-ons.
  OutsideServices outside;
  // INLINE_RESOURCE_BASE_URL as an origin without trailing slash; empty when not set or not valid.
  std::string inline_resource_base_url;

  // Reads every field from the environment (and the settings file). Fails when FUZZY_THRESHOLD is
  // above 100 or the URL is set and starts neither with "http://" nor with "https://".
  static vexa::Result<HaConfig> from_env();
};

// The value of an environment variable when it is set and valid UTF-8.
std::optional<std::string> env_value(const char* name);

// true for exactly "true", false for exactly "false", else the default.
bool env_bool(const char* name, bool fallback);
// An optional "+" and one or more ASCII digits, in range; else the default.
std::uint32_t env_u32(const char* name, std::uint32_t fallback);
std::uint64_t env_u64(const char* name, std::uint64_t fallback);
// The value unchanged (empty included); the default when unset or not valid UTF-8.
std::string env_string(const char* name, std::string fallback);

// The settings file: <home>/.vexa/home-assistant-config.yaml, where home is $HOME when set and not
// empty, else the account's home directory. Nothing when there is no home directory: the file is then
// not read at all (a file found relative to the working directory could belong to someone else and
// would receive the token).
std::optional<std::filesystem::path> settings_file_path();

// One text value of the settings file: present only when the file holds exactly one YAML document
// whose top level is a mapping, and `key` maps to a text (after any tag is removed) that is not empty
// and not "[configured]". Never fails and logs nothing.
std::optional<std::string> read_config_file_value(std::string_view key);
std::optional<std::string> read_config_file_value(const std::filesystem::path& file, std::string_view key);

// The WebSocket URL of Home Assistant for a base URL: "ws" or "wss" after the scheme of `ha_url`,
// then "/api/websocket", or "/websocket" when the base URL carries a path.
std::string websocket_url(std::string_view ha_url);

// `url` with any user-info ("user:password@") replaced by "***", for log lines and messages.
std::string redact_url(std::string_view url);

}  // namespace domobridge
