/*
 * Tests the start-up settings code: typed readers for environment variables, reading one top-level
 * value from the YAML settings file, and building `HaConfig` from both sources. Each fixture
 * derives from `CleanEnvironment`, which supplies the home directory `home_`. `write_settings`
 * writes the file that the one-argument `read_config_file_value` and `HaConfig::from_env` read.
 * `from_env` takes variables before the file, falls back to defaults for malformed values, and
 * refuses a bad threshold or URL at start-up. `websocket_url` and `redact_url` are tested as pure
 * functions of their input.
 */
#include "config.hpp"

#include <sys/stat.h>

#include <functional>
#include <limits>
#include <vector>

#include "env_fixture.hpp"

namespace domobridge {
namespace {

using testing::CleanEnvironment;

class EnvReaders : public CleanEnvironment {};

TEST_F(EnvReaders, BooleansAreExactlyTrueOrFalse) {
  struct Case {
    const char* value;  // nullptr: unset
    bool fallback;
    bool expected;
  };
  // Only the exact lowercase "true" and "false" are read. Anything else, including "TRUE", "1",
  // padded values, empty and invalid UTF-8, gives the fallback. "True" yields true only because
  // its fallback is true.
  const Case cases[] = {
      {"true", false, true}, {"false", true, false}, {"TRUE", false, false}, {"True", true, true},
      {"1", false, false},   {"yes", false, false},  {" true", false, false}, {"true ", false, false},
      {"", true, true},      {nullptr, true, true},  {"\xff", true, true},
  };
  for (const auto& c : cases) {
    if (c.value) ::setenv("DEBUG", c.value, 1); else ::unsetenv("DEBUG");
    EXPECT_EQ(env_bool("DEBUG", c.fallback), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(EnvReaders, UnsignedNumbersTakeAnOptionalPlusAndDigitsOnly) {
  struct Case {
    const char* value;
    std::uint32_t expected;  // with the default 60
  };
  // At most one leading '+', then decimal digits only, with leading zeros allowed. A value past
  // 4294967295 falls back to the default rather than wrapping, as do signs, spaces, hex, exponents
  // and decimal points.
  const Case cases[] = {
      {"100", 100}, {"+70", 70}, {"007", 7}, {"0", 0}, {"4294967295", 4294967295u},
      {"4294967296", 60}, {"-5", 60}, {"abc", 60}, {"", 60}, {"+", 60}, {"++1", 60}, {" 5", 60},
      {"5 ", 60}, {"0x10", 60}, {"1e3", 60}, {"1.0", 60}, {"\xd9\xa3", 60} /* Arabic-Indic three */,
  };
  for (const auto& c : cases) {
    ::setenv("FUZZY_THRESHOLD", c.value, 1);
    EXPECT_EQ(env_u32("FUZZY_THRESHOLD", 60), c.expected) << c.value;
  }
  ::unsetenv("FUZZY_THRESHOLD");
  // An unset variable gives the default.
  EXPECT_EQ(env_u32("FUZZY_THRESHOLD", 60), 60u);

  ::setenv("HA_TIMEOUT", "18446744073709551615", 1);
  // The 64-bit reader takes values up to its maximum and falls back one above it. It accepts a '+'
  // and values beyond the 32-bit range.
  EXPECT_EQ(env_u64("HA_TIMEOUT", 30), std::numeric_limits<std::uint64_t>::max());
  ::setenv("HA_TIMEOUT", "18446744073709551616", 1);
  EXPECT_EQ(env_u64("HA_TIMEOUT", 30), 30u);
  ::setenv("HA_TIMEOUT", "+4294967296", 1);
  EXPECT_EQ(env_u64("HA_TIMEOUT", 30), 4294967296u);
}

TEST_F(EnvReaders, StringsAreTakenUnchanged) {
  ::setenv("LOG_LEVEL", "", 1);
  // Strings are kept exactly, with empty and padded values included. Only text that is not valid
  // UTF-8, such as a cut-off two-byte sequence, falls back.
  EXPECT_EQ(env_string("LOG_LEVEL", "INFO"), "");
  ::setenv("LOG_LEVEL", "  debug ", 1);
  EXPECT_EQ(env_string("LOG_LEVEL", "INFO"), "  debug ");
  ::setenv("LOG_LEVEL", "caf\xc3\xa9", 1);
  EXPECT_EQ(env_string("LOG_LEVEL", "INFO"), "caf\xc3\xa9");
  ::setenv("LOG_LEVEL", "bad\xc3", 1);
  EXPECT_EQ(env_string("LOG_LEVEL", "INFO"), "INFO");
  ::unsetenv("LOG_LEVEL");
  EXPECT_EQ(env_string("LOG_LEVEL", "INFO"), "INFO");
}

class SettingsFile : public CleanEnvironment {};

TEST_F(SettingsFile, ValuesAreTextsThatAreSetAndNotPlaceholders) {
  // A `nullopt` url means the file offers no usable value for that key.
  struct Case {
    std::string text;
    std::optional<std::string> url;
  };
  // Only string scalars count: null, empty, '[configured]', numbers, infinities, NaN and booleans
  // give nothing. Near-numbers such as "1e" or "1.5.2" stay text, and quoting or `!!str` makes a
  // number text again. Anchors resolve through aliases. Nested or list keys are ignored. A
  // duplicate key or a second document voids the result, and so do an oversized file, deep nesting
  // or invalid UTF-8 anywhere.
  const Case cases[] = {
      {"url: http://ha.local:8123\naccess_token: tok\n", "http://ha.local:8123"},
      {"url:   http://a:1   # comment\n", "http://a:1"},
      {"url: \"  spaced  \"\n", "  spaced  "},
      {"url: '[configured]'\n", std::nullopt},
      {"url: \"\"\n", std::nullopt},
      {"url:\n", std::nullopt},
      {"url: ~\n", std::nullopt},
      {"url: null\n", std::nullopt},
      {"url: 8123\n", std::nullopt},
      {"url: -1.5e3\n", std::nullopt},
      {"url: 0x1F\n", std::nullopt},
      {"url: .inf\n", std::nullopt},
      {"url: true\n", std::nullopt},
      {"url: 5.\n", std::nullopt},
      {"url: 0o17\n", std::nullopt},
      {"url: -.INF\n", std::nullopt},
      {"url: .NaN\n", std::nullopt},
      {"url: 1e\n", "1e"},
      {"url: 0o\n", "0o"},
      {"url: 1.5.2\n", "1.5.2"},
      // Scalars of any length are judged without running out of stack.
      {"url: " + std::string(300000, '7') + "\n", std::nullopt},
      {"url: http://" + std::string(300000, 'a') + "\n", "http://" + std::string(300000, 'a')},
      // Nesting deeper than a settings file needs is refused at once (the YAML scanner slows down
      // with every open level).
      {"other: " + std::string(40, '[') + std::string(40, ']') + "\nurl: http://a\n", "http://a"},
      {"other: " + std::string(65, '[') + std::string(65, ']') + "\nurl: http://a\n", std::nullopt},
      {"url: " + std::string(200000, '[') + "\n", std::nullopt},
      // A file larger than any settings file is not read.
      {"url: http://a\n#" + std::string(1 << 20, 'x') + "\n", std::nullopt},
      {"url: \"8123\"\n", "8123"},
      {"url: !!str 8123\n", "8123"},
      {"url: !!int 8123\n", std::nullopt},
      {"url: !custom http://tagged\n", "http://tagged"},
      {"url: [http://a]\n", std::nullopt},
      {"url: {host: a}\n", std::nullopt},
      {"url: &a http://x\nother: *a\n", "http://x"},
      {"base: &a http://x\nurl: *a\n", "http://x"},
      {"base: &a [x]\nurl: *a\n", std::nullopt},
      {"url: |\n  http://block\n", "http://block\n"},
      {"other:\n  url: http://nested\nurl: http://top\n", "http://top"},
      {"? [complex, key]\n: value\nurl: http://after-complex\n", "http://after-complex"},
      {"list:\n  - url: http://in-list\nurl: http://top\n", "http://top"},
      {"url: http://a\nurl: http://b\n", std::nullopt},
      {"url: http://a\n---\nurl: http://b\n", std::nullopt},
      {"---\nurl: http://a\n...\n", "http://a"},
      {"- url: http://a\n", std::nullopt},
      {"", std::nullopt},
      {"just text\n", std::nullopt},
      {"url: [unclosed\n", std::nullopt},
      {"url: http://a\r\naccess_token: t\r\n", "http://a"},
      {"url: http://caf\xc3\xa9\n", "http://caf\xc3\xa9"},
      {"url: http://a\nbad: \xff\n", std::nullopt},
  };
  // The file is rewritten for each case, and the one-argument read uses the default path under
  // HOME.
  for (const auto& c : cases) {
    write_settings(c.text);
    EXPECT_EQ(read_config_file_value("url"), c.url) << c.text;
  }
}

TEST_F(SettingsFile, MissingFileOrHomeGivesNothing) {
  EXPECT_EQ(read_config_file_value("url"), std::nullopt);
  // The two-argument form reads an explicit path, and a missing file gives nothing.
  EXPECT_EQ(read_config_file_value(home_ / "nope.yaml", "url"), std::nullopt);
  // Only a regular file is read: a directory gives nothing, and a pipe does not block start-up.
  std::filesystem::create_directories(home_ / ".vexa" / "home-assistant-config.yaml");
  EXPECT_EQ(read_config_file_value("url"), std::nullopt);
  std::filesystem::remove(home_ / ".vexa" / "home-assistant-config.yaml");
  // A named pipe in place of the file must give nothing. If it were opened for reading like a
  // file, this test would hang.
  ASSERT_EQ(::mkfifo((home_ / ".vexa" / "home-assistant-config.yaml").c_str(), 0600), 0);
  EXPECT_EQ(read_config_file_value("url"), std::nullopt);
  std::filesystem::remove(home_ / ".vexa" / "home-assistant-config.yaml");

  // Without HOME the account's home directory is used; the file is never looked for relative to the
  // working directory.
  ::unsetenv("HOME");
  // The path may be absent when no home can be found. When present it must be absolute, even with
  // HOME unset or empty.
  if (auto path = settings_file_path()) {
    EXPECT_TRUE(path->is_absolute()) << *path;
  }
  ::setenv("HOME", "", 1);
  if (auto path = settings_file_path()) {
    EXPECT_TRUE(path->is_absolute()) << *path;
  }

  ::setenv("HOME", home_.c_str(), 1);
  // With HOME set, the path is HOME/.vexa/home-assistant-config.yaml.
  EXPECT_EQ(settings_file_path(), home_ / ".vexa" / "home-assistant-config.yaml");
}

class ConfigFromEnv : public CleanEnvironment {};

TEST_F(ConfigFromEnv, DefaultsWhenNothingIsSet) {
  // `from_env` returns an expected-like value whose error carries a message. With nothing set, it
  // succeeds with empty URL and token.
  auto c = HaConfig::from_env();
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->ha_url, "");
  EXPECT_EQ(c->ha_token, "");
  EXPECT_EQ(c->fuzzy_threshold, 60u);
  EXPECT_EQ(c->timeout_secs, 30u);
  EXPECT_EQ(c->max_retries, 3u);
  EXPECT_EQ(c->entity_search_limit, 20u);
  EXPECT_TRUE(c->enable_websocket);
  EXPECT_FALSE(c->debug);
  EXPECT_EQ(c->log_level, "INFO");
  EXPECT_EQ(c->server_name, "domobridge");
  EXPECT_EQ(c->server_version, "0.1.0");
  EXPECT_EQ(c->environment, "development");
  EXPECT_EQ(c->enabled_tool_modules, "all");
  EXPECT_FALSE(c->enable_yaml_config_editing);
  EXPECT_FALSE(c->enable_tool_search);
  EXPECT_TRUE(c->enable_skills);
  EXPECT_TRUE(c->enable_skills_as_tools);
  EXPECT_EQ(c->backup_hint, "normal");
  EXPECT_TRUE(c->enable_dashboard_partial_tools);
  EXPECT_FALSE(c->enable_filesystem_tools);
}

TEST_F(ConfigFromEnv, SourcesAndPrecedence) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::optional<std::string> settings;
    std::function<void(const HaConfig&)> check;
  };
  // The file's URL carries a trailing slash, which the "both from the settings file" case shows is
  // stripped.
  const std::string file = "url: http://from-file:8123/\naccess_token: file-token\n";
  // An environment variable that is set wins even when empty: an empty URL keeps the file's URL
  // out, while the token still comes from the file. HOMEASSISTANT_TOKEN is looked at before
  // HA_ACCESS_TOKEN, and once set it ends the search, even when empty or a placeholder, which
  // becomes "". ENABLE_SKILLS_AS_TOOLS true turns skills on even when ENABLE_SKILLS is false.
  const std::vector<Case> cases = {
      {"both from the settings file", {}, file,
       [](const HaConfig& c) {
         EXPECT_EQ(c.ha_url, "http://from-file:8123");
         EXPECT_EQ(c.ha_token, "file-token");
       }},
      {"environment before the file", {{"HOMEASSISTANT_URL", "https://env"}, {"HA_ACCESS_TOKEN", "env-token"}}, file,
       [](const HaConfig& c) {
         EXPECT_EQ(c.ha_url, "https://env");
         EXPECT_EQ(c.ha_token, "env-token");
       }},
      {"empty URL variable keeps the file out", {{"HOMEASSISTANT_URL", ""}}, file,
       [](const HaConfig& c) {
         EXPECT_EQ(c.ha_url, "");
         EXPECT_EQ(c.ha_token, "file-token");
       }},
      {"trailing slashes stripped", {{"HOMEASSISTANT_URL", "http://h:8123///"}}, std::nullopt,
       [](const HaConfig& c) { EXPECT_EQ(c.ha_url, "http://h:8123"); }},
      {"first token variable wins even as placeholder",
       {{"HOMEASSISTANT_TOKEN", "[configured]"}, {"HA_ACCESS_TOKEN", "valid"}}, file,
       [](const HaConfig& c) { EXPECT_EQ(c.ha_token, ""); }},
      {"empty token variable ends the search", {{"HOMEASSISTANT_TOKEN", ""}, {"HA_ACCESS_TOKEN", "valid"}}, file,
       [](const HaConfig& c) { EXPECT_EQ(c.ha_token, ""); }},
      {"second token variable", {{"HA_ACCESS_TOKEN", "alt"}}, file,
       [](const HaConfig& c) { EXPECT_EQ(c.ha_token, "alt"); }},
      {"placeholder in the file", {}, "url: '[configured]'\naccess_token: '[configured]'\n",
       [](const HaConfig& c) {
         EXPECT_EQ(c.ha_url, "");
         EXPECT_EQ(c.ha_token, "");
       }},
      {"threshold bounds", {{"FUZZY_THRESHOLD", "100"}}, std::nullopt,
       [](const HaConfig& c) { EXPECT_EQ(c.fuzzy_threshold, 100u); }},
      {"threshold with plus", {{"FUZZY_THRESHOLD", "+70"}}, std::nullopt,
       [](const HaConfig& c) { EXPECT_EQ(c.fuzzy_threshold, 70u); }},
      {"malformed values give defaults", {{"FUZZY_THRESHOLD", "-5"}, {"HA_TIMEOUT", "abc"}, {"DEBUG", "yes"}},
       std::nullopt,
       [](const HaConfig& c) {
         EXPECT_EQ(c.fuzzy_threshold, 60u);
         EXPECT_EQ(c.timeout_secs, 30u);
         EXPECT_FALSE(c.debug);
       }},
      {"zero timeout accepted", {{"HA_TIMEOUT", "0"}}, std::nullopt,
       [](const HaConfig& c) { EXPECT_EQ(c.timeout_secs, 0u); }},
      {"skills forced on by skills as tools", {{"ENABLE_SKILLS", "false"}, {"ENABLE_SKILLS_AS_TOOLS", "true"}},
       std::nullopt, [](const HaConfig& c) { EXPECT_TRUE(c.enable_skills); }},
      {"skills off", {{"ENABLE_SKILLS", "false"}, {"ENABLE_SKILLS_AS_TOOLS", "false"}}, std::nullopt,
       [](const HaConfig& c) {
         EXPECT_FALSE(c.enable_skills);
         EXPECT_FALSE(c.enable_skills_as_tools);
       }},
      {"every other variable",
       {{"HA_MAX_RETRIES", "5"}, {"ENTITY_SEARCH_LIMIT", "7"}, {"ENABLE_WEBSOCKET", "false"}, {"DEBUG", "true"},
        {"LOG_LEVEL", "debug"}, {"MCP_SERVER_NAME", "n"}, {"ENVIRONMENT", "prod"}, {"ENABLED_TOOL_MODULES", "x"},
        {"ENABLE_YAML_CONFIG_EDITING", "true"}, {"ENABLE_TOOL_SEARCH", "true"}, {"BACKUP_HINT", "strong"},
        {"ENABLE_DASHBOARD_PARTIAL_TOOLS", "false"}, {"DOMOB_ENABLE_FILESYSTEM_TOOLS", "true"}},
       std::nullopt,
       [](const HaConfig& c) {
         EXPECT_EQ(c.max_retries, 5u);
         EXPECT_EQ(c.entity_search_limit, 7u);
         EXPECT_FALSE(c.enable_websocket);
         EXPECT_TRUE(c.debug);
         EXPECT_EQ(c.log_level, "debug");
         EXPECT_EQ(c.server_name, "n");
         EXPECT_EQ(c.environment, "prod");
         EXPECT_EQ(c.enabled_tool_modules, "x");
         EXPECT_TRUE(c.enable_yaml_config_editing);
         EXPECT_TRUE(c.enable_tool_search);
         EXPECT_EQ(c.backup_hint, "strong");
         EXPECT_FALSE(c.enable_dashboard_partial_tools);
         EXPECT_TRUE(c.enable_filesystem_tools);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every known variable except HOME is cleared, and the .vexa directory is removed. This keeps
    // each case from seeing the one before.
    for (const char* name : testing::kVariables) {
      if (std::string_view(name) != "HOME") ::unsetenv(name);
    }
    std::filesystem::remove_all(home_ / ".vexa");
    for (const auto& [name, value] : c.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (c.settings) write_settings(*c.settings);
    auto config = HaConfig::from_env();
    ASSERT_TRUE(config) << config.error().message;
    c.check(*config);
  }
}

TEST_F(ConfigFromEnv, StartUpErrors) {
  struct Case {
    const char* variable;
    const char* value;
    const char* error;
  };
  const Case cases[] = {
      {"FUZZY_THRESHOLD", "101", "FUZZY_THRESHOLD must be 0-100, got 101"},
      {"FUZZY_THRESHOLD", "4294967295", "FUZZY_THRESHOLD must be 0-100, got 4294967295"},
      {"HOMEASSISTANT_URL", "localhost:8123", "HOMEASSISTANT_URL must start with http:// or https://, got: localhost:8123"},
      {"HOMEASSISTANT_URL", "HTTP://h", "HOMEASSISTANT_URL must start with http:// or https://, got: HTTP://h"},
      {"HOMEASSISTANT_URL", "[configured]", "HOMEASSISTANT_URL must start with http:// or https://, got: [configured]"},
      {"HOMEASSISTANT_URL", "ftp://h///", "HOMEASSISTANT_URL must start with http:// or https://, got: ftp://h"},
      // The password of a URL never reaches the message.
      {"HOMEASSISTANT_URL", "ws://me:secret@h", "HOMEASSISTANT_URL must start with http:// or https://, got: ws://***@h"},
  };
  for (const auto& c : cases) {
    ::unsetenv("FUZZY_THRESHOLD");
    ::unsetenv("HOMEASSISTANT_URL");
    ::setenv(c.variable, c.value, 1);
    auto config = HaConfig::from_env();
    ASSERT_FALSE(config) << c.value;
    EXPECT_EQ(config.error().full_text(), c.error);
  }
  // The threshold is tested before the URL.
  ::setenv("FUZZY_THRESHOLD", "101", 1);
  ::setenv("HOMEASSISTANT_URL", "nope", 1);
  // With both values bad, the threshold error is reported, because the threshold is checked first.
  EXPECT_EQ(HaConfig::from_env().error().message, "FUZZY_THRESHOLD must be 0-100, got 101");
}

TEST(WebSocketUrl, DerivedFromTheBaseUrl) {
  struct Case {
    const char* base;
    const char* ws;
  };
  // http becomes ws and https becomes wss, after trailing slashes are stripped. A bare host gets
  // "/api/websocket", while a base with a path gets "/websocket" added to that path, so "/core"
  // becomes "/core/websocket".
  const Case cases[] = {
      {"http://ha.local:8123", "ws://ha.local:8123/api/websocket"},
      {"http://ha.local:8123/", "ws://ha.local:8123/api/websocket"},
      {"https://ha.example.com", "wss://ha.example.com/api/websocket"},
      {"http://ha.local/core", "ws://ha.local/core/websocket"},
      {"https://ha.local/a/b", "wss://ha.local/a/b/websocket"},
      {"", "ws:///api/websocket"},
      {"https://https://h", "wss://h/api/websocket"},
      {"https://http://h", "wss://h/api/websocket"},
      {"http://https://h", "ws://https://h/websocket"},
  };
  for (const auto& c : cases) EXPECT_EQ(websocket_url(c.base), c.ws) << c.base;
}

TEST(RedactUrl, HidesUserInfoOnly) {
  struct Case {
    const char* url;
    const char* shown;
  };
  // Everything before the last '@' of the authority is replaced by "***", as in "a@b@h" becoming
  // "***@h". An '@' in the path or query is left alone, and a URL without a scheme is handled the
  // same way.
  const Case cases[] = {
      {"http://user:pw@h:8123/x", "http://***@h:8123/x"},
      {"https://token@h", "https://***@h"},
      {"https://a@b@h/", "https://***@h/"},
      {"http://h:8123/path@x", "http://h:8123/path@x"},
      {"http://h?q=a@b", "http://h?q=a@b"},
      {"u:p@h:8123", "***@h:8123"},
      {"http://h", "http://h"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_url(c.url), c.shown) << c.url;
}

}  // namespace
}  // namespace domobridge
