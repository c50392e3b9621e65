// ha_config_list_dashboard_resources, ha_config_set_dashboard_resource and
// ha_config_delete_dashboard_resource against the fake Home Assistant's resource registry, and the
// inline-resource origin setting.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config.hpp"
#include "dashboard_fixture.hpp"
#include "tools/automation/resources.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
using WsReply = FakeHa::WsReply;

const char* const kModule = "export const x = 1;";
const char* const kModuleUrl = "https://inline.example/ZXhwb3J0IGNvbnN0IHggPSAxOw==?type=module";
// 168 bytes: its preview stops before the 63rd "é", which would end one byte past 150.
const std::string kStyle = ".card { color: red; } /* " + [] {
  std::string e;
  for (int i = 0; i < 70; ++i) e += "é";
  return e;
}() + " */";

class ResourceTools : public DashboardFixture {};

TEST_F(ResourceTools, ListsAndUnpacksInlineResources) {
  lovelace.add_resource(kModuleUrl, "module");
  lovelace.add_resource(tools::resources::inline_url(kInlineOrigin, kStyle, "css"), "css");
  lovelace.add_resource("/local/card.js", "js");
  // Entries that stay as listed: a path that is no base64, bytes that are no UTF-8, base64 without
  // its padding, another host that starts with the same letters; and entries of other shapes.
  lovelace.add_resource_entry({{"id", "r9"}, {"type", "html"}, {"url", "https://inline.example/!!!!"}});
  lovelace.add_resource_entry({{"id", "r10"}, {"url", "https://inline.example/__4="}});
  lovelace.add_resource_entry({{"id", "r11"}, {"type", "module"}, {"url", "https://inline.example/ZXhwb3J0IGNvbnN0IHggPSAxOw"}});
  lovelace.add_resource_entry({{"id", "r12"}, {"type", "module"}, {"url", "https://inline.example.evil/ZXhwb3J0IGNvbnN0IHggPSAxOw=="}});
  lovelace.add_resource_entry("odd");

  const std::string preview = ".card { color: red; } /* " + std::string(kStyle.substr(25, 124)) + "...";
  EXPECT_EQ(run("ha_config_list_dashboard_resources", {}),
            R"j({"success":true,"action":"list","resources":[)j"
            R"j({"id":"r1","type":"module","url":"[inline]","_inline":true,"_size":19,"_preview":"export const x = 1;"},)j"
            R"j({"id":"r2","type":"css","url":"[inline]","_inline":true,"_size":168,"_preview":")j" + preview + R"j("},)j"
            R"j({"id":"r3","type":"js","url":"/local/card.js"},)j"
            R"j({"id":"r9","type":"html","url":"https://inline.example/!!!!"},)j"
            R"j({"id":"r10","url":"https://inline.example/__4="},)j"
            R"j({"id":"r11","type":"module","url":"https://inline.example/ZXhwb3J0IGNvbnN0IHggPSAxOw"},)j"
            R"j({"id":"r12","type":"module","url":"https://inline.example.evil/ZXhwb3J0IGNvbnN0IHggPSAxOw=="},)j"
            R"j("odd"],"count":8,"inline_count":2,"by_type":{"module":3,"js":1,"css":1}})j");
  EXPECT_EQ(commands_sent(), std::vector<std::string>{R"j({"type":"lovelace/resources"})j"});
  EXPECT_EQ(preview.size(), 152u);  // 149 bytes and "..."

  const Json whole = result_json(call_tool("ha_config_list_dashboard_resources", {{"include_content", true}}));
  EXPECT_EQ(text(whole["resources"][1]),
            R"j({"id":"r2","type":"css","url":"[inline]","_inline":true,"_size":168,"_content":")j" + kStyle + R"j("})j");

  // Without an origin no URL is read as inline.
  config->inline_resource_base_url.clear();
  const Json plain = result_json(call_tool("ha_config_list_dashboard_resources", {}));
  EXPECT_EQ(plain["resources"][0]["url"], kModuleUrl);
  EXPECT_EQ(plain["inline_count"], 0);

  lovelace.fail_next("lovelace/resources", WsReply::error("unauthorized", "Unauthorized"));
  EXPECT_EQ(run("ha_config_list_dashboard_resources", {}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to list dashboard resources: )j" +
                ws_failed_json("lovelace/resources", "unauthorized", "Unauthorized") +
                R"j(","suggestion":"Ensure Home Assistant is running and accessible","suggestions":["Ensure Home )j"
                R"j(Assistant is running and accessible","Check that you have admin permissions"]}})j");
}

TEST_F(ResourceTools, CreatesAndUpdatesByUrl) {
  EXPECT_EQ(result_text(call_tool("ha_config_set_dashboard_resource", {{"url", "/local/card.js"}, {"resource_type", "js"}})),
            R"j({
  "success": true,
  "action": "created",
  "resource_id": "r1",
  "resource_type": "js",
  "note": "Clear browser cache or hard refresh to load changes",
  "url": "/local/card.js"
})j");
  EXPECT_EQ(run("ha_config_set_dashboard_resource", {{"url", "/hacsfiles/card.js"}, {"resource_id", "r1"}}),
            R"j({"success":true,"action":"updated","resource_id":"r1","resource_type":"module","note":"Clear browser )j"
            R"j(cache or hard refresh to load changes","url":"/hacsfiles/card.js"})j");
  // Home Assistant's resource commands take the type as res_type and keep it as type.
  EXPECT_THAT(commands_sent(),
              ElementsAre(R"j({"type":"lovelace/resources/create","url":"/local/card.js","res_type":"js"})j",
                          R"j({"type":"lovelace/resources/update","resource_id":"r1","url":"/hacsfiles/card.js",)j"
                          R"j("res_type":"module"})j"));
  EXPECT_EQ(text(lovelace.resources()), R"j([{"id":"r1","type":"module","url":"/hacsfiles/card.js"}])j");
}

TEST_F(ResourceTools, InlineContent) {
  EXPECT_EQ(run("ha_config_set_dashboard_resource", {{"content", kStyle}, {"resource_type", "css"}}),
            R"j({"success":true,"action":"created","resource_id":"r1","resource_type":"css","note":"Clear browser )j"
            R"j(cache or hard refresh to load changes","size":168})j");
  EXPECT_EQ(commands_sent().at(0), R"j({"type":"lovelace/resources/create","url":")j" +
                                       tools::resources::inline_url(kInlineOrigin, kStyle, "css") + R"j(","res_type":"css"})j");
  EXPECT_TRUE(lovelace.resources()[0]["url"].get<std::string>().ends_with("?type=css"));

  // White space around the code is kept; the most content fills 32000 base64 characters.
  run("ha_config_set_dashboard_resource", {{"content", "\n x \n"}});
  EXPECT_EQ(lovelace.resources()[1]["url"], "https://inline.example/CiB4IAo=?type=module");
  const std::string most(24000, 'a');
  EXPECT_EQ(result_json(call_tool("ha_config_set_dashboard_resource", {{"content", most}}))["size"], 24000);
  EXPECT_EQ(lovelace.resources()[2]["url"].get<std::string>().size(),
            std::string("https://inline.example/").size() + 32000 + std::string("?type=module").size());
  // And lists as it was given.
  EXPECT_EQ(result_json(call_tool("ha_config_list_dashboard_resources", {{"include_content", "true"}}))["resources"][2]["_content"],
            most);
}

TEST_F(ResourceTools, RefusalsSendNothing) {
  const std::vector<std::string> either = {"Use content= for inline JavaScript/CSS code",
                                           "Use url= for /local/, /hacsfiles/, or https:// resources"};
  struct Case {
    Json arguments;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {Json::object(),
       R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Either 'content' (inline code) or )j"
       R"j('url' (external) is required","suggestion":"Use content= for inline JavaScript/CSS code","suggestions":[)j"
       R"j("Use content= for inline JavaScript/CSS code","Use url= for /local/, /hacsfiles/, or https:// resources"]}})j"},
      {{{"url", "/local/a.js"}, {"content", "x"}},
       R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Provide either 'content' (inline )j"
       R"j(code) or 'url' (external), not both","suggestion":"Use content= for inline JavaScript/CSS code",)j"
       R"j("suggestions":["Use content= for inline JavaScript/CSS code","Use url= for /local/, /hacsfiles/, or )j"
       R"j(https:// resources"]}})j"},
      {{{"content", " \n\t\u3000"}},
       R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Content cannot be empty",)j"
       R"j("suggestion":"Check the parameter values and types","suggestions":["Check the parameter values and types",)j"
       R"j("Refer to the tool documentation"]}})j"},
      {{{"content", "var x;"}, {"resource_type", "js"}},
       R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Inline content does not support )j"
       R"j(resource_type='js'","suggestion":"Use resource_type='module' for ES6 JavaScript (recommended)",)j"
       R"j("suggestions":["Use resource_type='module' for ES6 JavaScript (recommended)","Use url= mode with )j"
       R"j(resource_type='js' for legacy files"]}})j"},
      {{{"content", std::string(24001, 'a')}},
       R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Content too large: 24001 bytes )j"
       R"j((max 24000)","suggestion":"Minify the code to reduce size","suggestions":["Minify the code to reduce size",)j"
       R"j("Split into multiple smaller modules","Use url= with a /local/ path for larger files"]},"size":24001})j"},
  };
  for (const auto& c : cases) EXPECT_EQ(run("ha_config_set_dashboard_resource", c.arguments), c.answer);
  EXPECT_TRUE(ha.ws_commands_raw().empty());
}

TEST_F(ResourceTools, InlineNeedsTheOriginSetting) {
  config->inline_resource_base_url.clear();
  EXPECT_EQ(run("ha_config_set_dashboard_resource", {{"content", kModule}}),
            R"j({"success":false,"error":{"code":"RESOURCE_PERMISSION_DENIED","message":"Inline resources are not )j"
            R"j(configured: the server has no inline-resource origin. Set INLINE_RESOURCE_BASE_URL to the https:// )j"
            R"j(origin that serves inline dashboard resources and restart the server.","suggestion":"Ask the user to )j"
            R"j(set INLINE_RESOURCE_BASE_URL in the server's environment","suggestions":["Ask the user to set )j"
            R"j(INLINE_RESOURCE_BASE_URL in the server's environment","Use url= with a /local/ path for the file )j"
            R"j(instead"]}})j");
  // The checks of the content come first.
  EXPECT_EQ(result_json(call_tool("ha_config_set_dashboard_resource", {{"content", " "}}))["error"]["message"],
            "Content cannot be empty");
  EXPECT_TRUE(ha.ws_commands_raw().empty());
  // URL resources need no origin.
  EXPECT_EQ(result_json(call_tool("ha_config_set_dashboard_resource", {{"url", "/local/a.js"}}))["success"], true);
}

TEST_F(ResourceTools, SaveFailures) {
  // Home Assistant saying the URL is there already.
  lovelace.fail_next("lovelace/resources/create", WsReply::error("home_assistant_error", "Duplicate resource URL"));
  EXPECT_EQ(run("ha_config_set_dashboard_resource", {{"url", "/local/a.js"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Resource with this URL already exists",)j"
            R"j("suggestion":"Use ha_config_list_dashboard_resources() to find existing resource","suggestions":["Use )j"
            R"j(ha_config_list_dashboard_resources() to find existing resource","Provide resource_id to update the )j"
            R"j(existing resource"]},"action":"created","url":"/local/a.js"})j");
  // Words of the call echoed back are not Home Assistant's: an unknown id named "duplicate", a type
  // its schema refuses.
  EXPECT_EQ(run("ha_config_set_dashboard_resource", {{"url", "/local/a.js"}, {"resource_id", "duplicate-card"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to update resource: )j" +
                ws_failed_json("lovelace/resources/update", "not_found", "Unable to find resource_id duplicate-card") +
                R"j(","suggestion":"Ensure Home Assistant is running and accessible","suggestions":["Ensure Home )j"
                R"j(Assistant is running and accessible","Check that you have admin permissions","Verify the URL is )j"
                R"j(correctly formatted"]},"action":"updated","url":"/local/a.js"})j");
  const Json echoed = result_json(
      call_tool("ha_config_set_dashboard_resource", {{"url", "/local/already exists.js"}, {"resource_type", "Duplicate"}}));
  EXPECT_EQ(echoed["error"]["message"],
            "Failed to create resource: WS command 'lovelace/resources/create' failed: {\n  \"code\": \"invalid_format\",\n"
            "  \"message\": \"value must be one of ['css', 'js', 'module'] for dictionary value @ data['res_type']. Got "
            "'Duplicate'\"\n}");
  EXPECT_EQ(lovelace.resources(), Json::array());
}

TEST_F(ResourceTools, Deletes) {
  lovelace.add_resource("/local/a.js", "module");
  EXPECT_EQ(result_text(call_tool("ha_config_delete_dashboard_resource", {{"resource_id", "r1"}})), R"j({
  "success": true,
  "action": "delete",
  "resource_id": "r1",
  "message": "Resource deleted successfully"
})j");
  EXPECT_EQ(commands_sent(), std::vector<std::string>{R"j({"type":"lovelace/resources/delete","resource_id":"r1"})j"});
  EXPECT_EQ(lovelace.resources(), Json::array());

  EXPECT_EQ(run("ha_config_delete_dashboard_resource", {{"resource_id", "r1"}}),
            R"j({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Resource 'r1' not found. Use )j"
            R"j(ha_config_list_dashboard_resources() to see available resources.","suggestion":"Verify resource ID using )j"
            R"j(ha_config_list_dashboard_resources()"},"action":"delete","resource_id":"r1"})j");
  // Not found in the words of another failure is still that failure.
  lovelace.fail_next("lovelace/resources/delete", WsReply::error("home_assistant_error", "Storage file not found"));
  EXPECT_EQ(run("ha_config_delete_dashboard_resource", {{"resource_id", "r7"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to delete dashboard resource: )j" +
                ws_failed_json("lovelace/resources/delete", "home_assistant_error", "Storage file not found") +
                R"j(","suggestion":"Verify resource ID using ha_config_list_dashboard_resources()","suggestions":[)j"
                R"j("Verify resource ID using ha_config_list_dashboard_resources()","Check that you have admin )j"
                R"j(permissions"]},"action":"delete","resource_id":"r7"})j");
}

TEST(InlineOrigin, OnlyAnHttpsOrigin) {
  struct Case {
    const char* value;
    std::optional<std::string> origin;
  };
  const std::vector<Case> cases = {
      {"https://inline.example.com", "https://inline.example.com"},
      {"https://inline.example.com//", "https://inline.example.com"},
      {"https://cdn-1.example:8443", "https://cdn-1.example:8443"},
      {"https://[::1]:8443", "https://[::1]:8443"},
      {"http://inline.example.com", std::nullopt},
      {"https://inline.example.com/path", std::nullopt},
      {"https://user@inline.example.com", std::nullopt},
      {"https://inline.example.com?x=1", std::nullopt},
      {"https://", std::nullopt},
      {"https://host:", std::nullopt},
      {"https://host:123456", std::nullopt},
      {"https://.example", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_resource_origin(c.value), c.origin) << c.value;
}

}  // namespace
}  // namespace domobridge::testing
