#include "server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/catalog.hpp"
#include "vexa/json_text.hpp"

namespace domobridge {
namespace {

using vexa::mcp::Outcome;
using vexa::mcp::Request;

Request make_request(std::string method, std::optional<std::string> params_json = std::nullopt) {
  Request r;
  r.method = std::move(method);
  r.id_json = "1";
  if (params_json) {
    auto parsed = vexa::json::parse_ordered(*params_json);
    EXPECT_TRUE(parsed) << *params_json;
    r.params = std::make_shared<nlohmann::ordered_json>(std::move(*parsed));
  }
  return r;
}

// The outcome as one comparable text: the result JSON, or "error <code> <message>".
std::string text_of(const Outcome& o) {
  if (o) return *o;
  return "error " + std::to_string(o.error().code) + " " + o.error().message;
}

class ServerHandler : public ::testing::Test {
 protected:
  ServerHandler() { server_.tools = std::make_shared<const tools::ToolCatalog>(); }
  std::string answer(std::string method, std::optional<std::string> params = std::nullopt) const {
    return text_of(server_.dispatch_request(make_request(std::move(method), std::move(params)), {}));
  }
  DomobridgeServer server_;
};

TEST_F(ServerHandler, MethodTable) {
  struct Case {
    const char* method;
    const char* params;  // nullptr: none
    const char* answer;
  };
  const Case cases[] = {
      {"ping", nullptr, "{}"},
      {"tools/list", nullptr, R"({"tools":[]})"},
      {"tools/list", R"({"cursor":"abc"})", R"({"tools":[]})"},
      {"prompts/list", nullptr, R"({"prompts":[]})"},
      {"resources/list", R"({})", R"({"resources":[]})"},
      {"resources/templates/list", nullptr, R"({"resourceTemplates":[]})"},
      {"completion/complete", R"({"ref":{},"argument":{}})", R"({"completion":{"values":[]}})"},
      {"prompts/get", nullptr, "error -32601 prompts/get"},
      {"resources/read", nullptr, "error -32601 resources/read"},
      {"resources/subscribe", nullptr, "error -32601 resources/subscribe"},
      {"resources/unsubscribe", nullptr, "error -32601 resources/unsubscribe"},
      {"logging/setLevel", nullptr, "error -32601 logging/setLevel"},
      {"tasks/get", nullptr, "error -32601 tasks/get"},
      {"tasks/list", nullptr, "error -32601 tasks/list"},
      {"tasks/result", nullptr, "error -32601 tasks/result"},
      {"tasks/cancel", nullptr, "error -32601 tasks/cancel"},
      {"Ping", nullptr, "error -32601 Ping"},
      {"sampling/createMessage", nullptr, "error -32601 sampling/createMessage"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer(c.method, c.params ? std::optional<std::string>(c.params) : std::nullopt), c.answer)
        << c.method;
  }
}

TEST_F(ServerHandler, InitializeAnswersTheServerInformation) {
  const std::string expected =
      R"({"protocolVersion":"2025-03-26","capabilities":{"tools":{}},"serverInfo":{"name":"vexa-mcp","version":"0.1.0"},)"
      "\"instructions\":\"Domobridge Server \xe2\x80\x94 search entities, call services, manage automations, control "
      "devices, view history, and more. Use ha_search_entities to find entities and ha_call_service to control them.\"}";
  EXPECT_EQ(DomobridgeServer::server_info(), expected);
  EXPECT_EQ(answer("initialize", R"({"protocolVersion":"2024-11-05"})"), expected);
}

TEST_F(ServerHandler, ToolCallRequestsThatRunNoTool) {
  struct Case {
    const char* params;  // nullptr: none
    const char* answer;
  };
  const Case cases[] = {
      {nullptr, "error -32602 invalid params: missing field `name`"},
      {R"({"arguments":{}})", "error -32602 invalid params: missing field `name`"},
      {R"({"name":5})", "error -32602 invalid params: `name` must be a string"},
      {R"({"name":null})", "error -32602 invalid params: `name` must be a string"},
      {R"({"name":"ha_x","arguments":[1]})", "error -32602 invalid params: `arguments` must be an object"},
      {R"({"name":"ha_x","arguments":"{}"})", "error -32602 invalid params: `arguments` must be an object"},
      {R"({"name":"ha_x","arguments":{},"task":{"ttl":1}})", "error -32603 Task processing not implemented"},
      {R"({"name":"ha_x","task":{}})", "error -32603 Task processing not implemented"},
      {R"({"name":"ha_x","arguments":null})", "error -32602 tool not found"},
      {R"({"name":"ha_x","task":null})", "error -32602 tool not found"},
      {R"({"name":""})", "error -32602 tool not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer("tools/call", c.params ? std::optional<std::string>(c.params) : std::nullopt), c.answer)
        << (c.params ? c.params : "(no params)");
  }
}

TEST(ProtocolVersion, ClientVersionWhenItSortsFirst) {
  struct Case {
    const char* requested;
    const char* answered;
  };
  const Case cases[] = {
      {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"}, {"2025-06-18", "2025-03-26"},
      {"2025-03", "2025-03"},       {"2025-03-26x", "2025-03-26"}, {"abc", "2025-03-26"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(negotiate_protocol_version(c.requested, kProtocolVersion), c.answered) << c.requested;
  }
}

}  // namespace
}  // namespace domobridge
