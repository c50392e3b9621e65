/*
 * Isolates each test from the process environment: SetUp saves and unsets every listed variable,
 * then points HOME at a fresh directory made by mkdtemp. TearDown unsets them all again, puts back
 * the saved values and deletes that directory. Tests run between the two, may set any of the
 * variables themselves, and write_settings places its file under the temporary home.
 */
#pragma once
// Gives each test a clean environment for the variables domobridge reads, and a temporary HOME.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace domobridge::testing {

// HOME is listed so that its real value is saved and restored along with the others.
inline const char* const kVariables[] = {
    "HOMEASSISTANT_URL", "HOMEASSISTANT_TOKEN", "HA_ACCESS_TOKEN", "FUZZY_THRESHOLD", "HA_TIMEOUT",
    "HA_MAX_RETRIES", "ENTITY_SEARCH_LIMIT", "ENABLE_WEBSOCKET", "DEBUG", "LOG_LEVEL", "MCP_SERVER_NAME",
    "ENVIRONMENT", "ENABLED_TOOL_MODULES", "ENABLE_YAML_CONFIG_EDITING", "ENABLE_TOOL_SEARCH", "ENABLE_SKILLS",
    "ENABLE_SKILLS_AS_TOOLS", "BACKUP_HINT", "ENABLE_DASHBOARD_PARTIAL_TOOLS", "DOMOB_ENABLE_FILESYSTEM_TOOLS",
    "HOME"};

class CleanEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      // Only variables that were set are recorded, so TearDown leaves the unset ones unset.
      if (const char* v = ::getenv(name)) saved_[name] = v;
      ::unsetenv(name);
    }
    char tmpl[] = "/tmp/domobridge-home-XXXXXX";
    // mkdtemp rewrites the six X characters in place, so the template must be a writable array
    // rather than a string literal.
    home_ = ::mkdtemp(tmpl);
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    // Clearing first removes anything a test set, including the temporary HOME, before the saved
    // values go back.
    for (const char* name : kVariables) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    std::filesystem::remove_all(home_);
  }
  // Writes ~/.vexa/home-assistant-config.yaml.
  void write_settings(const std::string& text) {
    std::filesystem::create_directories(home_ / ".vexa");
    std::ofstream(home_ / ".vexa" / "home-assistant-config.yaml", std::ios::binary) << text;
  }
  std::filesystem::path home_;

 private:
  std::map<std::string, std::string> saved_;
};

}  // namespace domobridge::testing
