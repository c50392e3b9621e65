// ha_config_set_yaml against the fake companion component.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_ha/utility.hpp"
#include "registry_test_support.hpp"
#include "tools/config/yaml_config.hpp"

namespace domobridge::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// requests("POST", kEdit) finds these calls even though the sent target adds
// ?return_response=true.
constexpr const char* kEdit = "/api/services/domobridge_tools/edit_yaml_config";

// The fixture has YAML editing switched on, with a companion whose answers each test can script.
class YamlConfig : public RegistryFixture {
 protected:
  // Editing is on by default, so only IsRefusedUnlessEnabled has to switch it off.
  YamlConfig() { config->enable_yaml_config_editing = true; }

  vexa::testing::FakeCompanion companion{ha};

  // Gives the body of the i-th POST to kEdit; at() throws when fewer calls were made.
  std::string sent_body(std::size_t i = 0) const { return ha.requests("POST", kEdit).at(i).body; }
};

TEST_F(YamlConfig, EditsThroughTheComponent) {
  // The members of the companion's answer become the tool's answer.
  companion.answer("edit_yaml_config", {{"success", true}, {"file", "configuration.yaml"}, {"backup_path", "b/c.yaml"}});
  EXPECT_EQ(result_text(call_tool("ha_config_set_yaml", {{"yaml_path", "template"}, {"action", "add"},
                                                         {"content", "- sensor:\n    - name: x\n"}})),
            R"j({
  "success": true,
  "file": "configuration.yaml",
  "backup_path": "b/c.yaml"
})j");
  // Two requests are made: the services list that confirms the component is installed, then the
  // edit.
  ASSERT_EQ(ha.requests().size(), 2u);
  EXPECT_EQ(ha.requests().at(0).target, "/api/services");
  EXPECT_EQ(ha.requests().at(1).target, std::string(kEdit) + "?return_response=true");
  // file defaults to configuration.yaml, backup defaults to true, and string content is sent
  // verbatim.
  EXPECT_EQ(sent_body(), R"j({"yaml_path":"template","action":"add","file":"configuration.yaml","backup":true,)j"
                         R"j("content":"- sensor:\n    - name: x\n"})j");
}

TEST_F(YamlConfig, ContentOtherThanTextIsSentAsYaml) {
  // backup "no" becomes false, action defaults to replace, and object content becomes YAML with
  // 'on' quoted and 1.0 kept as a float.
  EXPECT_EQ(answer("ha_config_set_yaml", {{"yaml_path", "homeassistant.customize"}, {"file", "packages/lights.yaml"},
                                          {"backup", "no"}, {"content", {{"light.a", {{"friendly_name", "on"}, {"level", 1.0}}}}}}),
            R"j({"success":true})j");
  EXPECT_EQ(sent_body(), R"j({"yaml_path":"homeassistant.customize","action":"replace","file":"packages/lights.yaml",)j"
                         R"j("backup":false,"content":"light.a:\n  friendly_name: 'on'\n  level: 1.0\n"})j");
  // 0 and false are content.
  answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", 0}});
  // The earlier call in this test was POST 0, so these two calls are bodies 1 and 2.
  answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", false}, {"action", "add"}});
  EXPECT_THAT(sent_body(1), HasSubstr(R"("content":"0\n")"));
  EXPECT_THAT(sent_body(2), HasSubstr(R"("content":"false\n")"));
}

TEST_F(YamlConfig, ActionAndContentChecks) {
  // Actions are case-sensitive: "Replace" is refused, and the error lists all three suggestions.
  EXPECT_EQ(answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"action", "Replace"}, {"content", "x"}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid action 'Replace'. )j"
            R"j(Must be one of: add, replace, remove","suggestion":"Use action='add' to insert content under a key",)j"
            R"j("suggestions":["Use action='add' to insert content under a key","Use action='replace' to overwrite a key's content",)j"
            R"j("Use action='remove' to delete a key entirely"]}})j");
  const std::string missing_replace =
      R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"'content' is required for action 'replace'.",)j"
      R"j("suggestion":"Provide valid YAML content to insert or replace."}})j";
  // With no action, the action is replace, so content is required.
  EXPECT_EQ(answer("ha_config_set_yaml", {{"yaml_path", "a"}}), missing_replace);
  // null, "", an empty array and an empty object all count as missing content.
  for (const Json& empty : {Json(nullptr), Json(""), Json::array(), Json::object()})
    EXPECT_EQ(answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", empty}}), missing_replace) << text(empty);
  EXPECT_THAT(answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"action", "add"}}), HasSubstr("required for action 'add'"));
  // Every refusal here comes before any request, including the services check.
  EXPECT_TRUE(ha.requests().empty());

  // remove needs no content; blanks are content.
  answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"action", "remove"}});
  // remove needs no content, and the body then has no content key at all.
  EXPECT_EQ(sent_body(), R"j({"yaml_path":"a","action":"remove","file":"configuration.yaml","backup":true})j");
  answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"action", "remove"}, {"content", "x"}});
  // remove still forwards content when it is given.
  EXPECT_THAT(sent_body(1), HasSubstr(R"("content":"x")"));
  answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", "  "}});
  // A whitespace-only string is not empty, so it is sent unchanged.
  EXPECT_THAT(sent_body(2), HasSubstr(R"("content":"  ")"));
}

// The component writes the file it is given: only plain relative .yaml/.yml paths, never the
// secrets, and nothing reaches Home Assistant for the others.
TEST_F(YamlConfig, FileTable) {
  // Each of these breaks a path rule: escaping or absolute paths, secrets in any case,
  // backslashes, empty, '.' or hidden parts, a trailing slash, a wrong extension, control
  // characters, or no extension.
  const std::vector<std::string> refused = {"../secrets.yaml", "/etc/x.yaml",  "secrets.yaml",     "packages/../x.yaml",
                                            "a\\b.yaml",       "",             "./x.yaml",         "packages//x.yaml",
                                            ".hidden.yaml",    "packages/.x.yaml", "x.yaml/",      "x.txt",
                                            "x.yaml.bak",      "a\nb.yaml",    "a\x7f.yaml",       "packages/SECRETS.yaml",
                                            "configuration"};
  for (const std::string& file : refused) {
    SCOPED_TRACE(file);
    // Each refusal has the same shape: the code, a message prefix naming 'file', and the parameter
    // member.
    const Json out = result_json(call_tool("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", "x"}, {"file", file}}));
    EXPECT_EQ(out["error"]["code"], "VALIDATION_INVALID_PARAMETER");
    EXPECT_THAT(out["error"]["message"].get<std::string>(), StartsWith("Invalid parameter 'file': "));
    EXPECT_EQ(out["parameter"], "file");
  }
  // None of the refused files led to any request.
  EXPECT_TRUE(ha.requests().empty());

  // "../secrets.yaml" is reported for its '..' part, not as the secrets file.
  EXPECT_EQ(answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", "x"}, {"file", "../secrets.yaml"}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid parameter 'file': )j"
            R"j(\"../secrets.yaml\" has a '.', '..' or hidden path part. The file must be a path relative to Home Assistant's )j"
            R"j(configuration folder, made of plain names (no absolute path, no '.', '..', empty or hidden parts, no backslashes )j"
            R"j(or control characters), ending in .yaml or .yml; secrets.yaml cannot be edited.",)j"
            R"j("suggestion":"Check the parameter value and type"},"parameter":"file"})j");

  // Spaces, non-ASCII names, subfolders and .yml are all accepted.
  for (const std::string file : {"configuration.yaml", "packages/lights.yaml", "automations.yml", "a b/ü.yaml"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", "x"}, {"file", file}}), R"j({"success":true})j");
  }
}

TEST_F(YamlConfig, ContentSizeIsBounded) {
  const std::size_t limit = tools::yaml_config::kMaxContentBytes;
  // Content of exactly limit bytes is accepted and sent.
  EXPECT_EQ(answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", std::string(limit, 'x')}}), R"j({"success":true})j");
  // One byte more is refused: 1048577 bytes against the 1048576 allowed.
  EXPECT_EQ(answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", std::string(limit + 1, 'x')}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid parameter 'content': )j"
            R"j(The content is 1048577 bytes of YAML; at most 1048576 bytes can be written in one call.",)j"
            R"j("suggestion":"Check the parameter value and type"},"parameter":"content"})j");
  // The YAML written from a value counts.
  EXPECT_THAT(answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", Json::array({std::string(limit, 'x')})}}),
              HasSubstr("The content is 1048579 bytes of YAML"));
  // Only the call at the limit was sent.
  EXPECT_EQ(ha.requests("POST", kEdit).size(), 1u);
}

TEST_F(YamlConfig, IsRefusedUnlessEnabled) {
  // This overrides the constructor, so the tool must refuse.
  config->enable_yaml_config_editing = false;
  EXPECT_EQ(answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", "x"}}),
            R"j({"success":false,"error":{"code":"RESOURCE_PERMISSION_DENIED","message":"YAML configuration editing is disabled. )j"
            R"j(It is allowed only when the server runs with ENABLE_YAML_CONFIG_EDITING=true.",)j"
            R"j("suggestion":"Ask the user to set ENABLE_YAML_CONFIG_EDITING=true in the server's environment and restart )j"
            R"j(the server, or make the change through Home Assistant's UI-based tools"}})j");
  // The refusal sends nothing, not even the services check.
  EXPECT_TRUE(ha.requests().empty());
}

TEST_F(YamlConfig, ComponentMustBeInstalled) {
  // The component is found only by the exact domain "domobridge_tools": "Domobridge_tools" and the
  // non-object "odd" do not count.
  ha.set_services(Json::array({{{"domain", "light"}}, {{"domain", "Domobridge_tools"}}, "odd"}));
  EXPECT_EQ(answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", "x"}}),
            "error -32603: The domobridge_tools custom component is not installed. Use ha_install_mcp_tools() to install "
            "it via HACS, then restart Home Assistant.");
  // A services answer that is not a list also means the component is not installed.
  ha.set_services({{"domain", "domobridge_tools"}});  // not a list
  EXPECT_THAT(answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", "x"}}), HasSubstr("is not installed"));
  // A failed services check becomes a JSON-RPC error -32603 carrying the status, method, target
  // and body.
  ha.on("GET", "/api/services", FakeHa::HttpReply::text("boom", 500));
  EXPECT_EQ(answer("ha_config_set_yaml", {{"yaml_path", "a"}, {"content", "x"}}),
            "error -32603: HTTP 500 from GET /api/services: boom");
  // No edit was sent in any of these cases.
  EXPECT_TRUE(ha.requests("POST", kEdit).empty());
}

TEST_F(YamlConfig, ReadsTheServiceAnswer) {
  const Json call = {{"yaml_path", "a"}, {"content", "x"}, {"file", "packages/p.yaml"}};
  const std::string edit_failed_suggestions =
      R"j("suggestion":"Inspect the service response 'error' field for details","suggestions":["Inspect the service response )j"
      R"j('error' field for details","Verify yaml_path syntax and file permissions"]})j";

  // The inner success false: its error text is the message; its members follow, but never replace
  // the error object.
  companion.answer("edit_yaml_config", {{"success", false}, {"error", "Key not found: a"}, {"file", "packages/p.yaml"}});
  // The inner error text becomes the message, and the other members (file) are appended after the
  // error object without replacing it.
  EXPECT_EQ(answer("ha_config_set_yaml", call),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Key not found: a",)j" +
                edit_failed_suggestions + R"j(,"file":"packages/p.yaml"})j");
  // An error that is not a string falls back to "YAML config edit failed".
  companion.answer("edit_yaml_config", {{"success", false}, {"error", 5}});
  EXPECT_EQ(answer("ha_config_set_yaml", call),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"YAML config edit failed",)j" +
                edit_failed_suggestions + "}");
  // Any other success counts as success.
  companion.answer("edit_yaml_config", {{"changed", true}, {"success", "no"}});
  // Only success false counts as failure, so "no" yields success true, and the other members are
  // kept.
  EXPECT_EQ(answer("ha_config_set_yaml", call), R"j({"success":true,"changed":true})j");

  // Without an object service_response the answer itself is read.
  ha.on("POST", kEdit, FakeHa::HttpReply::json({{"success", false}, {"service_response", nullptr}}));
  // The outer object is read: its success false gives the generic failure, and its
  // service_response member is copied.
  EXPECT_EQ(answer("ha_config_set_yaml", call),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"YAML config edit failed",)j" +
                edit_failed_suggestions + R"j(,"service_response":null})j");
  // An array or null answer is an unexpected format, and the file from the arguments is echoed.
  for (const Json& odd : {Json::array(), Json(nullptr)}) {
    ha.on("POST", kEdit, FakeHa::HttpReply::json(odd));
    EXPECT_EQ(answer("ha_config_set_yaml", call),
              R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Unexpected response format from YAML config service"},)j"
              R"j("file":"packages/p.yaml"})j");
  }
  // A refused call fails the tool and is not sent again.
  ha.clear_records();
  ha.on("POST", kEdit, FakeHa::HttpReply::text("denied", 403));
  // An HTTP 403 on the edit becomes a JSON-RPC error with the status and body.
  EXPECT_EQ(answer("ha_config_set_yaml", call), "error -32603: HTTP 403 from POST " + std::string(kEdit) + ": denied");
  // Exactly one POST since the records were cleared, so the refused edit was not sent again.
  EXPECT_EQ(ha.requests("POST", kEdit).size(), 1u);
}

}  // namespace
}  // namespace domobridge::testing
