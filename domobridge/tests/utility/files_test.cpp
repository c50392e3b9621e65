// The file tools against the fake Home Assistant with the fake companion component.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_ha/utility.hpp"
#include "support/ha_fixture.hpp"

namespace domobridge::testing {
namespace {

using vexa::testing::FakeCompanion;

constexpr const char* kNotInstalled =
    "error -32603: The domobridge_tools custom component is not installed. Use ha_install_mcp_tools() to install it "
    "via HACS, then restart Home Assistant.";

class Files : public HaFixture {};

TEST_F(Files, EachToolSendsItsMembersInOrder) {
  FakeCompanion companion(ha);
  companion.answer("read_file", {{"success", true}, {"content", "a: 1\n"}});
  struct Case {
    const char* tool;
    Json arguments;
    const char* service;
    const char* body;
  };
  const Case cases[] = {
      {"ha_list_files", {{"path", "www"}}, "list_files", R"({"path":"www"})"},
      {"ha_list_files", {{"pattern", "*.css"}, {"path", "www"}}, "list_files", R"({"path":"www","pattern":"*.css"})"},
      {"ha_read_file", {{"path", "configuration.yaml"}}, "read_file", R"({"path":"configuration.yaml"})"},
      {"ha_read_file", {{"tail_lines", "5"}, {"path", "home-assistant.log"}}, "read_file",
       R"({"path":"home-assistant.log","tail_lines":5})"},
      {"ha_write_file", {{"path", "www/a.css"}, {"content", "x"}}, "write_file",
       R"({"path":"www/a.css","content":"x","overwrite":false,"create_dirs":true})"},
      {"ha_write_file", {{"create_dirs", "no"}, {"overwrite", true}, {"content", ""}, {"path", "b"}}, "write_file",
       R"({"path":"b","content":"","overwrite":true,"create_dirs":false})"},
      {"ha_delete_file", {{"path", "www/a.css"}, {"confirm", true}}, "delete_file", R"({"path":"www/a.css"})"},
  };
  for (const auto& c : cases) {
    ha.clear_records();
    auto outcome = call_tool(c.tool, c.arguments);
    ASSERT_TRUE(outcome) << c.tool << ": " << outcome.error().message;
    const auto calls = posts();
    ASSERT_EQ(calls.size(), 1u) << c.tool;
    EXPECT_EQ(calls[0].target, std::string("/api/services/domobridge_tools/") + c.service + "?return_response=true");
    EXPECT_EQ(calls[0].body, c.body);
    // The component is looked for on every call.
    EXPECT_EQ(ha.requests("GET", "/api/services").size(), 1u) << c.tool;
  }
  // The service's own answer is the result, without a success member added.
  EXPECT_EQ(result_text(call_tool("ha_read_file", {{"path", "configuration.yaml"}})),
            "{\n  \"success\": true,\n  \"content\": \"a: 1\\n\"\n}");
  EXPECT_EQ(text(result_json(call_tool("ha_list_files", {{"path", "www"}}))), R"({"success":true})");
}

TEST_F(Files, AnswersThatAreNotAnObjectUnderServiceResponse) {
  FakeCompanion companion(ha);
  // service_response that is no object: the whole answer comes back.
  for (const Json& response : {Json::array({"a"}), Json(nullptr), Json("text"), Json(3)}) {
    companion.answer("list_files", response);
    EXPECT_EQ(text(result_json(call_tool("ha_list_files", {{"path", "www"}}))),
              R"({"changed_states":[],"service_response":)" + text(response) + "}");
  }
  // An answer that is no object at all: the SERVICE_CALL_FAILED object, without suggestions.
  const std::pair<const char*, Json> tools[] = {{"list_files", {{"path", "p"}}},
                                                {"read_file", {{"path", "p"}}},
                                                {"write_file", {{"path", "p"}, {"content", "c"}}},
                                                {"delete_file", {{"path", "p"}, {"confirm", true}}}};
  for (const auto& [service, arguments] : tools) {
    ha.on("POST", std::string("/api/services/domobridge_tools/") + service, FakeHa::HttpReply::json(Json::array()));
    EXPECT_EQ(text(result_json(call_tool(std::string("ha_") + service, arguments))),
              std::string(R"({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Unexpected response format from )") +
                  service + R"( service"},"path":"p"})");
  }
}

TEST_F(Files, ComponentCheck) {
  // Listed anywhere among the services: the check passes.
  FakeCompanion companion(ha, Json::parse(R"([{"domain":"light","services":{}},{"domain":"hacs","services":{}}])"));
  EXPECT_TRUE(call_tool("ha_list_files", {{"path", "www"}}));

  // Other custom components, an answer that is no list, a domain that is not a text: not installed,
  // as a JSON-RPC error, and no service is called.
  for (const Json& services : {Json::parse(R"([{"domain":"hacs"},{"domain":"domobridge_tools_x"},{"domain":["domobridge_tools"]}])"),
                               Json{{"domain", "domobridge_tools"}}, Json::array({"domobridge_tools"})}) {
    ha.clear_records();
    ha.set_services(services);
    EXPECT_EQ(result_text(call_tool("ha_write_file", {{"path", "a"}, {"content", "b"}})), kNotInstalled);
    EXPECT_TRUE(posts().empty());
  }

  // The check's own request failing: its text.
  ha.on("GET", "/api/services", FakeHa::HttpReply::text("boom", 500));
  EXPECT_EQ(result_text(call_tool("ha_read_file", {{"path", "a"}})),
            "error -32603: HTTP 500 from GET /api/services: boom");
  EXPECT_TRUE(posts().empty());
}

TEST_F(Files, DeleteWithoutConfirmationSendsNothing) {
  // Not even the component check: it is asked before anything, installed or not.
  EXPECT_EQ(text(result_json(call_tool("ha_delete_file", {{"path", "www/old file.css"}}))),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER",)"
            R"("message":"Deletion not confirmed. Set confirm=true to delete a file.",)"
            R"("suggestion":"Call ha_delete_file(path=www/old file.css, confirm=true) to proceed"},)"
            R"("path":"www/old file.css"})");
  EXPECT_TRUE(call_tool("ha_delete_file", {{"path", "a"}, {"confirm", "off"}}));
  EXPECT_TRUE(ha.requests().empty());
}

TEST_F(Files, FailedServiceCallsAreNeverRepeated) {
  FakeCompanion companion(ha);
  ha.on("POST", "/api/services/domobridge_tools/write_file", FakeHa::HttpReply::text("Path not allowed", 400));
  EXPECT_EQ(result_text(call_tool("ha_write_file", {{"path", "/etc/x"}, {"content", "b"}})),
            "error -32603: HTTP 400 from POST /api/services/domobridge_tools/write_file: Path not allowed");
  // A call whose answer is lost may have written the file: it is not sent again, even by a client
  // that retries.
  RestOptions options;
  options.clock = clock;
  rest = std::make_shared<RestClient>(ha.url(), ha.token(), 5, std::make_shared<vexa::http::Client>(), 3, options);
  ha.clear_records();
  ha.on("POST", "/api/services/domobridge_tools/write_file", FakeHa::HttpReply::dropping());
  auto outcome = call_tool("ha_write_file", {{"path", "a"}, {"content", "b"}});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, -32603);
  EXPECT_EQ(posts().size(), 1u);
}

TEST_F(Files, CallableWhateverTheFilesystemSwitchSays) {
  FakeCompanion companion(ha);
  for (bool enabled : {false, true}) {
    config->enable_filesystem_tools = enabled;
    EXPECT_EQ(text(result_json(call_tool("ha_list_files", {{"path", "www"}}))), R"({"success":true})");
  }
}

}  // namespace
}  // namespace domobridge::testing
