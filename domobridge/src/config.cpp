#include "config.hpp"

#include "vexa/http.hpp"

#include <pwd.h>
#include <unistd.h>
#include <yaml.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "vexa/log.hpp"
#include "vexa/utf8.hpp"

namespace domobridge {
namespace {

// An optional "+" followed by one or more ASCII digits, read into T; nothing on any other text or
// when the number does not fit.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string strip_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

bool all_of_class(std::string_view s, bool (*in_class)(char)) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!in_class(c)) return false;
  }
  return true;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_host_name_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
}

// The core schema's decimal number: [-+]? ( "." digits | digits ( "." digits? )? ) ( [eE] [-+]? digits )?
bool is_decimal_number(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  std::size_t i = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
    if (int_digits == 0 && frac_digits == 0) return false;
  } else if (int_digits == 0) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::string_view exponent = s.substr(i + 1);
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
    return all_of_class(exponent, is_digit);
  }
  return i == s.size();
}

// Whether a plain (unquoted, untagged) YAML scalar is a text, or one of the core schema's null,
// boolean, integer or floating-point forms. Checked by hand, in one pass over the text, so that a
// scalar of any length costs no more than reading it.
bool plain_scalar_is_text(const std::string& s) {
  if (s.empty()) return false;
  static constexpr std::string_view kWords[] = {"~",    "null", "Null",  "NULL",  "true",  "True",  "TRUE",
                                                "false", "False", "FALSE", ".nan", ".NaN", ".NAN"};
  for (std::string_view word : kWords) {
    if (s == word) return false;
  }
  std::string_view unsigned_part = s;
  if (s[0] == '-' || s[0] == '+') unsigned_part.remove_prefix(1);
  if (unsigned_part == ".inf" || unsigned_part == ".Inf" || unsigned_part == ".INF") return false;
  const std::string_view view = s;
  if (view.starts_with("0o") && all_of_class(view.substr(2), is_octal)) return false;
  if (view.starts_with("0x") && all_of_class(view.substr(2), is_hex)) return false;
  return !is_decimal_number(view);
}

// Whether a scalar event holds a text once its tag (if any) is removed.
bool scalar_is_text(const yaml_event_t& event, const std::string& value) {
  const auto& scalar = event.data.scalar;
  const char* tag = reinterpret_cast<const char*>(scalar.tag);
  if (tag) {
    const std::string_view t(tag);
    if (t == "tag:yaml.org,2002:str") return true;
    // Other tags of the core schema name non-text kinds; any other tag is dropped.
    if (t.starts_with("tag:yaml.org,2002:")) return false;
  }
  if (scalar.style == YAML_PLAIN_SCALAR_STYLE) return plain_scalar_is_text(value);
  return true;
}

class YamlParser {
 public:
  explicit YamlParser(const std::string& text) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (ok_) {
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
  }
  ~YamlParser() {
    if (ok_) yaml_parser_delete(&parser_);
  }
  YamlParser(const YamlParser&) = delete;
  YamlParser& operator=(const YamlParser&) = delete;

  // The next event, or false on a syntax error.
  bool next(yaml_event_t& event) { return ok_ && yaml_parser_parse(&parser_, &event) != 0; }

 private:
  yaml_parser_t parser_{};
  bool ok_ = false;
};

struct EventGuard {
  yaml_event_t event{};
  ~EventGuard() { yaml_event_delete(&event); }
};

// What a top-level key maps to in the one document of the file.
struct Lookup {
  bool found = false;
  bool is_text = false;
  bool duplicate = false;
  std::string value;
};

constexpr int kMaxYamlDepth = 64;

// Walks the YAML stream event by event. Gives nothing unless the stream is well-formed and holds
// exactly one document whose root is a mapping.
std::optional<Lookup> find_top_level_value(const std::string& text, std::string_view key) {
  YamlParser parser(text);
  Lookup result;
  int documents = 0;
  int depth = 0;           // open mappings and sequences
  bool root_is_mapping = false;
  bool expecting_key = true;  // at depth 1: the next node is a key
  bool key_matches = false;
  int skip_until_depth = -1;  // >= 0 while skipping a nested value or a complex key
  // Anchored nodes by name: the scalar's text and whether it is one (containers are never texts).
  std::map<std::string, std::pair<std::string, bool>, std::less<>> anchors;

  for (;;) {
    EventGuard g;
    if (!parser.next(g.event)) return std::nullopt;
    const auto type = g.event.type;
    if (type == YAML_STREAM_END_EVENT) break;
    switch (type) {
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) return std::nullopt;
        break;
      case YAML_MAPPING_START_EVENT:
      case YAML_SEQUENCE_START_EVENT: {
        const auto* anchor = type == YAML_MAPPING_START_EVENT ? g.event.data.mapping_start.anchor
                                                               : g.event.data.sequence_start.anchor;
        if (anchor) anchors[reinterpret_cast<const char*>(anchor)] = {std::string(), false};
        if (depth == 0) {
          if (type != YAML_MAPPING_START_EVENT) return std::nullopt;
          root_is_mapping = true;
        } else if (depth == 1 && skip_until_depth < 0) {
          // A nested value (or a complex key): never a text; skip its contents.
          if (!expecting_key && key_matches) {
            result.duplicate = result.duplicate || result.found;
            result.found = true;
            result.is_text = false;
          }
          skip_until_depth = depth;
          key_matches = false;
        }
        // Deeper nesting than any settings file needs is refused: the YAML scanner slows down with
        // every open level, and the file's two values sit at the top.
        if (++depth > kMaxYamlDepth) return std::nullopt;
        break;
      }
      case YAML_MAPPING_END_EVENT:
      case YAML_SEQUENCE_END_EVENT:
        --depth;
        if (depth == skip_until_depth) {
          skip_until_depth = -1;
          expecting_key = !expecting_key;
        }
        break;
      case YAML_SCALAR_EVENT:
      case YAML_ALIAS_EVENT: {
        if (depth == 0) return std::nullopt;  // a scalar (or nothing) at the top
        // The node's text and whether it is one; an alias stands for the node it names.
        std::string text;
        bool is_text = false;
        if (type == YAML_SCALAR_EVENT) {
          text.assign(reinterpret_cast<const char*>(g.event.data.scalar.value), g.event.data.scalar.length);
          is_text = scalar_is_text(g.event, text);
          if (g.event.data.scalar.anchor) {
            anchors[reinterpret_cast<const char*>(g.event.data.scalar.anchor)] = {text, is_text};
          }
        } else if (auto it = anchors.find(reinterpret_cast<const char*>(g.event.data.alias.anchor));
                   it != anchors.end()) {
          std::tie(text, is_text) = it->second;
        }
        if (depth != 1 || skip_until_depth >= 0) break;
        if (expecting_key) {
          key_matches = text == key;
        } else if (key_matches) {
          result.duplicate = result.duplicate || result.found;
          result.found = true;
          result.is_text = is_text;
          result.value = std::move(text);
          key_matches = false;
        }
        expecting_key = !expecting_key;
        break;
      }
      default:
        break;
    }
  }
  if (documents != 1 || !root_is_mapping) return std::nullopt;
  return result;
}

// The settings file holds two short values; anything much larger is not one, and a huge file must not
// cost start-up its memory or time.
constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

// The whole file, when it is a regular file (not a pipe or device that could block start-up) of at
// most kMaxSettingsFileBytes.
std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxSettingsFileBytes + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  if (in.bad()) return std::nullopt;
  text.resize(std::size_t(in.gcount()));
  if (text.size() > kMaxSettingsFileBytes) return std::nullopt;
  return text;
}

std::optional<std::string> home_directory() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir) {
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> env_value(const char* name) {
  const char* raw = std::getenv(name);
  if (!raw || !vexa::is_valid_utf8(raw)) return std::nullopt;
  return std::string(raw);
}

bool env_bool(const char* name, bool fallback) {
  auto v = env_value(name);
  if (v == "true") return true;
  if (v == "false") return false;
  return fallback;
}

std::uint32_t env_u32(const char* name, std::uint32_t fallback) {
  auto v = env_value(name);
  if (!v) return fallback;
  return parse_unsigned<std::uint32_t>(*v).value_or(fallback);
}

std::uint64_t env_u64(const char* name, std::uint64_t fallback) {
  auto v = env_value(name);
  if (!v) return fallback;
  return parse_unsigned<std::uint64_t>(*v).value_or(fallback);
}

std::string env_string(const char* name, std::string fallback) { return env_value(name).value_or(std::move(fallback)); }

std::optional<std::filesystem::path> settings_file_path() {
  auto home = home_directory();
  if (!home) return std::nullopt;
  return std::filesystem::path(*home) / ".vexa" / "home-assistant-config.yaml";
}

std::optional<std::string> read_config_file_value(const std::filesystem::path& file, std::string_view key) {
  auto text = read_whole_file(file);
  if (!text || !vexa::is_valid_utf8(*text)) return std::nullopt;
  auto lookup = find_top_level_value(*text, key);
  if (!lookup || !lookup->found || lookup->duplicate || !lookup->is_text) return std::nullopt;
  if (lookup->value.empty() || lookup->value == "[configured]") return std::nullopt;
  return lookup->value;
}

std::optional<std::string> read_config_file_value(std::string_view key) {
  auto path = settings_file_path();
  if (!path) return std::nullopt;
  return read_config_file_value(*path, key);
}

std::string websocket_url(std::string_view ha_url) {
  while (ha_url.ends_with('/')) ha_url.remove_suffix(1);
  const std::string_view scheme = ha_url.starts_with("https://") ? "wss" : "ws";
  std::string_view rest = ha_url;
  while (rest.starts_with("https://")) rest.remove_prefix(8);
  while (rest.starts_with("http://")) rest.remove_prefix(7);
  const auto slash = rest.find('/');
  const bool has_path = slash != std::string_view::npos && slash + 1 < rest.size();
  return fmt::format("{}://{}{}", scheme, rest, has_path ? "/websocket" : "/api/websocket");
}

std::string redact_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const auto authority_end = url.find_first_of("/?#", authority);
  const auto at = url.substr(0, authority_end).rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(url);
  return std::string(url.substr(0, authority)) + "***" + std::string(url.substr(at));
}

vexa::Result<HaConfig> HaConfig::from_env() {
  HaConfig c;

  // URL: the variable when set (even empty), else the settings file.
  if (auto url = env_value("HOMEASSISTANT_URL")) {
    c.ha_url = *url;
  } else {
    c.ha_url = read_config_file_value("url").value_or("");
  }
  c.ha_url = strip_trailing_slashes(std::move(c.ha_url));

  // Token: the first variable that is set ends the search, even when empty.
  if (auto token = env_value("HOMEASSISTANT_TOKEN")) {
    c.ha_token = *token;
  } else if (auto alt = env_value("HA_ACCESS_TOKEN")) {
    c.ha_token = *alt;
  } else {
    c.ha_token = read_config_file_value("access_token").value_or("");
  }
  if (c.ha_token == "[configured]") c.ha_token.clear();

  c.fuzzy_threshold = env_u32("FUZZY_THRESHOLD", 60);
  if (c.fuzzy_threshold > 100) {
    return vexa::fail(fmt::format("FUZZY_THRESHOLD must be 0-100, got {}", c.fuzzy_threshold));
  }
  c.timeout_secs = env_u64("HA_TIMEOUT", 30);
  c.max_retries = env_u32("HA_MAX_RETRIES", 3);
  c.entity_search_limit = env_u64("ENTITY_SEARCH_LIMIT", 20);
  c.enable_websocket = env_bool("ENABLE_WEBSOCKET", true);
  c.debug = env_bool("DEBUG", false);
  c.log_level = env_string("LOG_LEVEL", "INFO");
  c.server_name = env_string("MCP_SERVER_NAME", "domobridge");
  c.server_version = "0.1.0";
  c.environment = env_string("ENVIRONMENT", "development");
  c.enabled_tool_modules = env_string("ENABLED_TOOL_MODULES", "all");
  c.enable_yaml_config_editing = env_bool("ENABLE_YAML_CONFIG_EDITING", false);
  c.enable_tool_search = env_bool("ENABLE_TOOL_SEARCH", false);
  c.enable_skills = env_bool("ENABLE_SKILLS", true);
  c.enable_skills_as_tools = env_bool("ENABLE_SKILLS_AS_TOOLS", true);
  c.backup_hint = env_string("BACKUP_HINT", "normal");
  c.enable_dashboard_partial_tools = env_bool("ENABLE_DASHBOARD_PARTIAL_TOOLS", true);
  c.enable_filesystem_tools = env_bool("DOMOB_ENABLE_FILESYSTEM_TOOLS", false);
  if (c.enable_skills_as_tools) c.enable_skills = true;

  if (auto loopback = env_value(kTestLoopbackVariable)) {
    if (auto base = vexa::http::loopback_base(*loopback)) {
      c.outside = OutsideServices::at(*base);
    } else {
      VLOG_WARN("domobridge", "{} ignored: only http://127.0.0.1:<port>, localhost or [::1] is accepted",
                kTestLoopbackVariable);
    }
  }

  if (auto origin = env_value(kInlineResourceVariable); origin && !origin->empty()) {
    if (auto accepted = inline_resource_origin(*origin)) {
      c.inline_resource_base_url = std::move(*accepted);
    } else {
      VLOG_WARN("domobridge", "{} ignored: only https:// followed by a host and an optional port is accepted",
                kInlineResourceVariable);
    }
  }

  if (!c.ha_url.empty() && !c.ha_url.starts_with("http://") && !c.ha_url.starts_with("https://")) {
    return vexa::fail("HOMEASSISTANT_URL must start with http:// or https://, got: " + redact_url(c.ha_url));
  }
  return c;
}

OutsideServices OutsideServices::at(std::string_view base) {
  OutsideServices o;
  for (std::string* host : {&o.github_api, &o.github_raw, &o.github_web, &o.ha_website}) *host = std::string(base);
  return o;
}

std::optional<std::string> inline_resource_origin(std::string_view value) {
  constexpr std::string_view kScheme = "https://";
  while (value.ends_with('/')) value.remove_suffix(1);
  if (!value.starts_with(kScheme)) return std::nullopt;
  std::string_view host = value.substr(kScheme.size());
  // An optional port: ':' and one to five digits at the end, after any bracketed address.
  const auto colon = host.rfind(':');
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
    const std::string_view port = host.substr(colon + 1);
    if (port.size() > 5 || !all_of_class(port, is_digit)) return std::nullopt;
    host = host.substr(0, colon);
  }
  bool valid = false;
  if (host.starts_with('[') && host.ends_with(']')) {
    valid = all_of_class(host.substr(1, host.size() - 2), [](char c) { return is_hex(c) || c == ':' || c == '.'; });
  } else {
    valid = all_of_class(host, is_host_name_char) && !host.starts_with('.') && !host.starts_with('-');
  }
  if (!valid) return std::nullopt;
  return std::string(value);
}


}  // namespace domobridge
