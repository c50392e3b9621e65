// Every tool's route adapter, called through the catalogue in-process: arguments that do not bind are
// answered with -32602 before any body runs; arguments that bind reach the tool's own body.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server.hpp"
#include "tools/catalog.hpp"

namespace suitebridge::tools {
namespace {

using nlohmann::json;

// A server whose client slot can never be filled.
SuitebridgeServer server_without_credentials() {
  return SuitebridgeServer(std::nullopt, [] { return vexa::Result<google::GoogleClient>(vexa::fail("no credentials")); });
}

// A server with a client whose every request fails at once: nothing listens on port 1 of the loopback.
SuitebridgeServer server_with_unreachable_google() {
  google::GoogleClientOptions options;
  options.endpoints = google::GoogleEndpoints::at("http://127.0.0.1:1");
  options.request_timeout = std::chrono::seconds(2);
  options.refresh_timeout = std::chrono::seconds(2);
  google::TokenState tokens{"access", "refresh", google::Clock::now() + std::chrono::hours(1)};
  return SuitebridgeServer(google::GoogleClient("id", "secret", tokens, options));
}

// The smallest arguments that bind: each required member with a value of its published type.
json minimal_arguments(const json& schema) {
  json args = json::object();
  if (!schema.contains("required")) return args;
  for (const auto& name : schema["required"]) {
    const json& property = schema["properties"][name.get<std::string>()];
    const std::string type = property.value("type", "");
    if (type == "string") {
      args[name] = "x";
    } else if (type == "integer") {
      args[name] = 1;
    } else if (type == "boolean") {
      args[name] = true;
    } else if (type == "array") {
      args[name] = json::array();
    } else {
      args[name] = json::object();
    }
  }
  return args;
}

TEST(Routes, EmptyArgumentsNameTheFirstRequiredFieldOrReachTheBody) {
  SuitebridgeServer server = server_without_credentials();
  const json empty = json::object();
  for (const ToolEntry& tool : tool_catalog().entries()) {
    SCOPED_TRACE(tool.name);
    const json& schema = *tool.input_schema;
    for (const json* arguments : {&empty, static_cast<const json*>(nullptr)}) {
      const vexa::mcp::Outcome outcome = (*tool.route)(server, arguments);
      ASSERT_FALSE(outcome.has_value());
      EXPECT_TRUE(outcome.error().data_json.empty());
      if (schema.contains("required")) {
        EXPECT_EQ(outcome.error().code, -32602);
        EXPECT_EQ(outcome.error().message, "failed to deserialize parameters: missing field `" +
                                               schema["required"][0].get<std::string>() + "`");
      } else {
        EXPECT_EQ(outcome.error().code, -32600);
        EXPECT_EQ(outcome.error().message, kNotAuthenticatedMessage);
      }
    }
  }
}

TEST(Routes, BoundArgumentsReachTheToolsOwnBody) {
  SuitebridgeServer server = server_with_unreachable_google();
  for (const ToolEntry& tool : tool_catalog().entries()) {
    SCOPED_TRACE(tool.name);
    const json args = minimal_arguments(*tool.input_schema);
    const vexa::mcp::Outcome outcome = (*tool.route)(server, &args);
    if (outcome) continue;  // a body that needs nothing from Google may answer at once
    EXPECT_NE(outcome.error().code, -32602) << outcome.error().message;
    EXPECT_NE(outcome.error().code, -32600) << outcome.error().message;
    const std::string suffix = " is not available yet";
    const std::string& message = outcome.error().message;
    if (message.size() > suffix.size() && message.ends_with(suffix)) {
      EXPECT_EQ(message, tool.name + suffix);
      EXPECT_EQ(outcome.error().code, -32603);
    }
  }
}

TEST(Routes, TriggerCodeNeedsNoCredentials) {
  SuitebridgeServer server = server_without_credentials();
  const json args = {{"trigger_type", "time"}, {"function_name", "f"}};
  const vexa::mcp::Outcome outcome = (*tool_catalog().find("script_generate_trigger_code")->route)(server, &args);
  if (!outcome) {
    EXPECT_NE(outcome.error().code, -32600) << outcome.error().message;
  }
}

}  // namespace
}  // namespace suitebridge::tools
