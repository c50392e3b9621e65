// ha_install_mcp_tools against the fake Home Assistant and its fake HACS.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_ha/utility.hpp"
#include "support/ha_fixture.hpp"
#include "tools/control/utility.hpp"
#include "vexa/testing/ports.hpp"

namespace domobridge::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using vexa::testing::FakeHacs;
namespace utility = tools::utility;

constexpr const char* kInstalled =
    R"({"success":true,"installed":true,"repository":"vexa-tools/domobridge",)"
    R"("message":"domobridge_tools installed successfully",)"
    R"("services":["domobridge_tools.list_files - List files in allowed directories"],)"
    R"("note":"Restart Home Assistant for the integration to load."})";

constexpr const char* kRestartPath = "/api/services/homeassistant/restart";

class Install : public HaFixture {
 protected:
  Json install(bool restart = false, const RestClient* via = nullptr) {
    tools::params::InstallMcpToolsParams p;
    p.restart = restart;
    auto out = utility::install_mcp_tools(*ws, via ? *via : *rest, p, *clock);
    if (!out) return "error: " + out.error().message;
    return *out;
  }

  std::vector<std::string> commands() const { return ha.ws_commands_raw(); }

  FakeHacs hacs{ha, std::string(utility::COMPANION_REPOSITORY)};
};

TEST_F(Install, AddsPollsUntilTheIdAppearsAndDownloads) {
  // The id appears on the third list after the add; each list comes after a pause of one second.
  EXPECT_EQ(text(install()), kInstalled);
  EXPECT_THAT(commands(),
              ElementsAre(R"({"id":1,"type":"hacs/info"})", R"({"id":2,"type":"hacs/repositories/list"})",
                          R"({"id":3,"type":"hacs/repositories/add","repository":"vexa-tools/domobridge","category":"integration"})",
                          R"({"id":4,"type":"hacs/repositories/list"})", R"({"id":5,"type":"hacs/repositories/list"})",
                          R"({"id":6,"type":"hacs/repositories/list"})",
                          // The numeric id goes out as the text of its digits.
                          R"({"id":7,"type":"hacs/repository/download","repository":"4200"})"));
  EXPECT_THAT(clock->sleeps(), ElementsAre(1000ms, 1000ms, 1000ms));
  EXPECT_TRUE(ha.requests("POST", kRestartPath).empty());
}

TEST_F(Install, ListedButNotInstalledIsNotAddedAgain) {
  // Letter case of full_name does not matter; the first matching entry gives the id, as text.
  hacs.set_entries(Json::parse(R"([{"full_name":"other/repo","id":"1","installed":false},)"
                               R"({"full_name":"Vexa-Tools/DomoBridge","id":"77","installed":false},)"
                               R"({"full_name":"vexa-tools/domobridge","id":"78","installed":false}])"));
  EXPECT_EQ(text(install()), kInstalled);
  EXPECT_EQ(command_types(), (std::vector<std::string>{"hacs/info", "hacs/repositories/list",
                                                       "hacs/repositories/list", "hacs/repository/download"}));
  EXPECT_EQ(commands().back(), R"({"id":4,"type":"hacs/repository/download","repository":"77"})");
  // Still one pause before the first look.
  EXPECT_THAT(clock->sleeps(), ElementsAre(1000ms));
}

TEST_F(Install, AlreadyInstalledNeitherDownloadsNorRestarts) {
  const std::pair<Json, const char*> versions[] = {{"2.1.0", "2.1.0"}, {nullptr, "unknown"}, {3, "unknown"}};
  for (const auto& [version, shown] : versions) {
    ha.clear_records();
    Json entry = {{"full_name", "VEXA-TOOLS/domobridge"}, {"id", 5}, {"installed", true}};
    if (!version.is_null()) entry["installed_version"] = version;
    hacs.set_entries(Json::array({entry}));
    EXPECT_EQ(text(install(true)),
              std::string(R"({"success":true,"already_installed":true,"installed_version":")") + shown +
                  R"(","message":"domobridge_tools is already installed (version )" + shown +
                  R"j()","services":["domobridge_tools.list_files - List files in allowed directories"]})j");
    EXPECT_EQ(command_types(), (std::vector<std::string>{"hacs/info", "hacs/repositories/list"}));
    EXPECT_TRUE(ha.requests("POST", kRestartPath).empty());
  }
}

TEST_F(Install, DisabledHacsStopsTheInstall) {
  hacs.set_info({{"disabled_reason", "rate_limit"}});
  EXPECT_EQ(text(install(true)),
            R"({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"HACS is disabled: rate_limit",)"
            R"("suggestion":"HACS requires a valid GitHub token to manage repositories",)"
            R"("suggestions":["HACS requires a valid GitHub token to manage repositories",)"
            R"("Configure a GitHub Personal Access Token in HACS settings"]},"disabled_reason":"rate_limit"})");
  EXPECT_EQ(command_types(), std::vector<std::string>{"hacs/info"});

  // An empty reason, or one that is not a text, lets the install go on.
  for (const Json& info : {Json{{"disabled_reason", ""}}, Json{{"disabled_reason", nullptr}}, Json::array()}) {
    FakeHa other;
    FakeHacs other_hacs(other, std::string(utility::COMPANION_REPOSITORY));
    other_hacs.set_info(info);
    WsPool pool(other.ws_url(), other.token());
    RestClient client(other.url(), other.token(), 5, std::make_shared<vexa::http::Client>(), 0);
    auto out = utility::install_mcp_tools(pool, client, {}, *clock);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(text(*out), kInstalled) << text(info);
  }
}

TEST_F(Install, IdNeverFoundAfterTenLooks) {
  // An id that is not an unsigned number or a text counts as none.
  for (const Json& id : {Json(nullptr), Json(-5), Json(1.5), Json::object()}) {
    FakeHa other;
    FakeHacs other_hacs(other, std::string(utility::COMPANION_REPOSITORY));
    other_hacs.set_id_on_list_call(1, id);
    WsPool pool(other.ws_url(), other.token());
    auto fake_clock = std::make_shared<FakeClock>();
    RestClient client(other.url(), other.token(), 5, std::make_shared<vexa::http::Client>(), 0);
    auto out = utility::install_mcp_tools(pool, client, {true}, *fake_clock);
    ASSERT_TRUE(out);
    EXPECT_EQ(text(*out), R"({"success":true,"installed":false,"message":"Failed to resolve HACS repository ID after adding"})");
    // Ten looks, each after a pause of a second; no download and no restart.
    EXPECT_EQ(fake_clock->sleeps(), std::vector<std::chrono::milliseconds>(10, 1000ms)) << text(id);
    std::size_t lists = 0;
    for (const auto& raw : other.ws_commands_raw()) lists += Json::parse(raw)["type"] == "hacs/repositories/list";
    EXPECT_EQ(lists, 11u);
    EXPECT_TRUE(other_hacs.downloads().empty());
    EXPECT_TRUE(other.requests("POST", kRestartPath).empty());
  }
}

TEST_F(Install, CancelledCallStopsPolling) {
  // The poll looks at the flag itself: with clients that still answer (a call's own clients would
  // refuse every command once it is cancelled), it stops before its first look.
  cancelled->store(true);
  tools::params::InstallMcpToolsParams p;
  p.restart = true;
  const auto out = utility::install_mcp_tools(*ws, *rest, p, *clock, cancelled);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ((*out)["installed"], false);
  EXPECT_EQ(command_types(), (std::vector<std::string>{"hacs/info", "hacs/repositories/list", "hacs/repositories/add"}));
  EXPECT_TRUE(ha.requests("POST", kRestartPath).empty());
}

TEST_F(Install, RestartOutcome) {
  const std::string installed =
      R"({"success":true,"installed":true,"repository":"vexa-tools/domobridge",)";
  const std::string services = R"("services":["domobridge_tools.list_files - List files in allowed directories"],)";
  const std::string restarted = installed +
                                R"("message":"domobridge_tools installed successfully. Home Assistant is restarting.",)" +
                                services + R"("restarted":true,"note":"Wait 1-5 minutes for Home Assistant to restart."})";
  auto failed = [&](const std::string& error) {
    return installed + R"("message":"domobridge_tools installed. Restart failed — please restart manually.",)" +
           services + R"("restart_error":")" + error + R"("})";
  };
  struct Case {
    FakeHa::HttpReply reply;
    std::string expected;
  };
  const Case cases[] = {
      {FakeHa::HttpReply::json(Json::array()), restarted},
      // Home Assistant going down cuts the answer off, or a proxy answers for it.
      {FakeHa::HttpReply::dropping(), restarted},
      {FakeHa::HttpReply::text("Bad Gateway", 502), restarted},
      {FakeHa::HttpReply::text("Gateway Timeout", 504), restarted},
      // A refusal whose text holds the old magic words is a failure all the same.
      {FakeHa::HttpReply::text("connection closed (504)", 500),
       failed("HTTP 500 from POST /api/services/homeassistant/restart: connection closed (504)")},
      {FakeHa::HttpReply::text("", 401), failed("Authentication failed (401) — check your access token")},
  };
  for (const auto& c : cases) {
    FakeHa other;
    FakeHacs other_hacs(other, std::string(utility::COMPANION_REPOSITORY));
    other_hacs.set_id_on_list_call(1, "9");
    other.on("POST", kRestartPath, c.reply);
    WsPool pool(other.ws_url(), other.token());
    RestClient client(other.url(), other.token(), 5, std::make_shared<vexa::http::Client>(), 0);
    auto out = utility::install_mcp_tools(pool, client, {true}, *clock);
    ASSERT_TRUE(out);
    EXPECT_EQ(text(*out), c.expected);
    // The restart follows the download, is sent once, with an empty object.
    EXPECT_EQ(other_hacs.downloads(), std::vector<std::string>{"9"});
    const auto posts = other.requests("POST", kRestartPath);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, "{}");
  }

  // A restart that never reached Home Assistant did not start, whatever its text says ("connect").
  const std::string closed = "http://127.0.0.1:" + std::to_string(vexa::testing::closed_loopback_port());
  RestClient unreachable(closed, ha.token(), 5, std::make_shared<vexa::http::Client>(), 0);
  const Json out = install(true, &unreachable);
  EXPECT_EQ(out["message"], "domobridge_tools installed. Restart failed — please restart manually.");
  EXPECT_THAT(out["restart_error"].get<std::string>(), ::testing::StartsWith("HTTP request could not be sent: "));
  EXPECT_FALSE(out.contains("restarted"));
}

TEST_F(Install, FailingCommandsEndTheCallAndAreNeverRepeated) {
  // The add is written, then the connection drops: it is not sent again, and nothing follows it.
  ha.on_command("hacs/repositories/add", FakeHa::WsReply::drop());
  Json out = install(true);
  EXPECT_THAT(out.get<std::string>(), ::testing::StartsWith("error: "));
  EXPECT_EQ(command_types(), (std::vector<std::string>{"hacs/info", "hacs/repositories/list", "hacs/repositories/add"}));

  // A download that fails ends the call before any restart.
  ha.clear_records();
  ha.on_command("hacs/repositories/add", FakeHa::WsReply::result(nullptr));
  ha.on_command("hacs/repository/download", FakeHa::WsReply::error("failed", "download refused"));
  hacs.set_entries(Json::parse(R"([{"full_name":"vexa-tools/domobridge","id":3,"installed":false}])"));
  auto outcome = call_tool("ha_install_mcp_tools", {{"restart", "yes"}});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, -32603);
  EXPECT_THAT(outcome.error().message, ::testing::StartsWith("WS command 'hacs/repository/download' failed: "));
  EXPECT_THAT(outcome.error().message, ::testing::HasSubstr("download refused"));
  const auto types = command_types();
  EXPECT_EQ(std::count(types.begin(), types.end(), "hacs/repository/download"), 1);
  EXPECT_TRUE(ha.requests("POST", kRestartPath).empty());
}

TEST_F(Install, WithoutHacsTheCallFails) {
  // Home Assistant does not know the command: JSON-RPC error -32603 with the pool's text.
  FakeHa bare;
  WsPool pool(bare.ws_url(), bare.token());
  auto out = utility::install_mcp_tools(pool, *rest, {}, *clock);
  ASSERT_FALSE(out);
  EXPECT_THAT(out.error().message, ::testing::StartsWith("WS command 'hacs/info' failed: "));
  EXPECT_EQ(bare.ws_commands_raw().size(), 1u);
}

}  // namespace
}  // namespace domobridge::testing
