/*
 * Drives DomobridgeServer::dispatch_request with requests built from a method name and optional
 * JSON params, and compares each outcome as one text. ServerHandler uses an empty tool catalogue
 * to pin the fixed method answers and the validation errors of tools/call. ToolCallRouting
 * installs a single tool whose route adapter records the ToolCallContext it receives, to check
 * what reaches a tool and that the tool's outcome becomes the answer. A last table checks
 * negotiate_protocol_version against kProtocolVersion.
 */
#include "server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/catalog.hpp"
#include "vexa/json_text.hpp"

namespace domobridge {
namespace {

using vexa::mcp::Outcome;
using vexa::mcp::Request;

// Each request gets the id text "1". Params are parsed as ordered JSON so member order survives,
// and an unparsable text fails the test with the text shown. Without params, the request's params
// member keeps its default.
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
  // For an error outcome with code -32601 and message "Ping", this gives "error -32601 Ping".
  if (o) return *o;
  return "error " + std::to_string(o.error().code) + " " + o.error().message;
}

class ServerHandler : public ::testing::Test {
 protected:
  // With an empty catalogue, tools/list answers an empty array and every tools/call name is
  // unknown.
  ServerHandler() { server_.tools = std::make_shared<const tools::ToolCatalog>(); }
  std::string answer(std::string method, std::optional<std::string> params = std::nullopt) const {
    // Each call passes a default-constructed RequestContext.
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
  // Method names match case-sensitively, so "Ping" is not "ping". The cursor of tools/list is
  // accepted and changes nothing. Methods not answered get -32601, with the method name as the
  // message.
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
    // A nullptr in the table becomes nullopt, so the request carries no params at all rather than
    // an empty object.
    EXPECT_EQ(answer(c.method, c.params ? std::optional<std::string>(c.params) : std::nullopt), c.answer)
        << c.method;
  }
}

TEST_F(ServerHandler, InitializeAnswersTheServerInformation) {
  const std::string expected =
      R"({"protocolVersion":"2025-03-26","capabilities":{"tools":{}},"serverInfo":{"name":"vexa-mcp","version":"0.1.0"},)"
      "\"instructions\":\"Domobridge Server \xe2\x80\x94 search entities, call services, manage automations, control "
      "devices, view history, and more. Use ha_search_entities to find entities and ha_call_service to control them.\"}";
  // The static server_info() and the initialize answer are the same text; the answer does not echo
  // the older version the client asked for.
  EXPECT_EQ(DomobridgeServer::server_info(), expected);
  EXPECT_EQ(answer("initialize", R"({"protocolVersion":"2024-11-05"})"), expected);
}

TEST_F(ServerHandler, ToolCallRequestsThatRunNoTool) {
  struct Case {
    const char* params;  // nullptr: none
    const char* answer;
  };
  // A missing or non-string name is rejected first. An arguments value that is neither an object
  // nor null is rejected, and a non-null task gets -32603. Arguments or task set to null count as
  // absent, so those requests reach the lookup and fail with tool not found.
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

// A catalogue of one tool whose route adapter records what it was handed.
class ToolCallRouting : public ::testing::Test {
 protected:
  // The route lambda captures this and writes into seen_ and calls_ of this fixture. An arguments
  // object with a "fail" member makes it return an RPC error instead of a result.
  ToolCallRouting() {
    tools::ToolCatalog catalog;
    tools::ToolEntry entry;
    entry.name = "ha_probe";
    entry.description = "records its call";
    entry.input_schema = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
    entry.route = std::make_shared<const tools::RouteAdapter>([this](tools::ToolCallContext ctx) -> Outcome {
      seen_ = std::move(ctx);
      ++calls_;
      if (seen_.arguments && seen_.arguments->contains("fail")) {
        return std::unexpected(vexa::mcp::RpcError{-32602, "failed to deserialize parameters: bad", {}});
      }
      return R"({"content":[],"isError":false})";
    });
    catalog.add(std::move(entry));
    // The filled catalogue is moved into a shared const instance, so the server sees exactly this
    // one tool.
    server_.tools = std::make_shared<const tools::ToolCatalog>(std::move(catalog));
  }
  Outcome call(const std::string& params, vexa::mcp::RequestContext context = {}) {
    return server_.dispatch_request(make_request("tools/call", params), std::move(context));
  }
  DomobridgeServer server_;
  tools::ToolCallContext seen_;
  int calls_ = 0;
};

TEST_F(ToolCallRouting, RouteAdapterGetsTheCallAndItsOutcomeIsTheAnswer) {
  vexa::mcp::RequestContext context;
  // Members b before a check that the arguments reach the tool in the order the client sent them.
  auto out = call(R"({"name":"ha_probe","arguments":{"b":1,"a":[true]}})", context);
  EXPECT_EQ(text_of(out), R"({"content":[],"isError":false})");
  ASSERT_EQ(calls_, 1);
  EXPECT_EQ(seen_.name, "ha_probe");
  EXPECT_EQ(seen_.server, &server_);
  EXPECT_EQ(seen_.request.cancelled, context.cancelled) << "the request's own context is passed on";
  ASSERT_TRUE(seen_.arguments);
  EXPECT_EQ(vexa::json::dump(*seen_.arguments), R"({"b":1,"a":[true]})") << "member order kept";

  // The adapter's error comes back unchanged, both code and message.
  EXPECT_EQ(text_of(call(R"({"name":"ha_probe","arguments":{"fail":1}})")),
            "error -32602 failed to deserialize parameters: bad");
}

TEST_F(ToolCallRouting, AbsentOrNullArgumentsArriveAbsent) {
  for (const char* params : {R"({"name":"ha_probe"})", R"({"name":"ha_probe","arguments":null})"}) {
    // Seeding a non-null value first proves that each call overwrote arguments with an absent one.
    seen_.arguments = std::make_shared<const nlohmann::ordered_json>(1);
    ASSERT_TRUE(call(params)) << params;
    EXPECT_FALSE(seen_.arguments) << params;
  }
}

TEST_F(ToolCallRouting, NamesMatchExactly) {
  for (const char* params : {R"({"name":"HA_PROBE"})", R"({"name":"ha_probe "})", R"({"name":" ha_probe"})",
                             R"({"name":"ha_prob"})", R"({"name":"ha_probe","task":{}})"}) {
    // The last case has the right name but a non-null task, which is rejected before the lookup.
    EXPECT_FALSE(call(params)) << params;
  }
  // None of the five requests reached the adapter.
  EXPECT_EQ(calls_, 0);
}

TEST(ProtocolVersion, ClientVersionWhenItSortsFirst) {
  struct Case {
    const char* requested;
    const char* answered;
  };
  // The client's version is answered when it sorts, as text, at or before the server's version;
  // otherwise the server's is used. "2025-03" is a prefix of "2025-03-26" and so sorts first and
  // is echoed, while "2025-03-26x" and "abc" sort after it.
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
