// ha_report_issue against the fake Home Assistant.
#include <stdlib.h>

#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ha_fixture.hpp"
#include "tools/control/utility.hpp"
#include "vexa/testing/temp_file.hpp"

namespace domobridge::testing {
namespace {

namespace utility = tools::utility;
using ::testing::HasSubstr;
using ::testing::Not;

// Sets or unsets SUPERVISOR_TOKEN for one test and puts the old value back afterwards.
class SupervisorToken {
 public:
  // The current value is saved, if there is one, before the variable changes, so the destructor
  // can put it back; a null value unsets the variable.
  explicit SupervisorToken(const char* value) {
    if (const char* old = ::getenv("SUPERVISOR_TOKEN")) old_ = old;
    // An overwrite flag of 1 replaces any value that is already set.
    value ? ::setenv("SUPERVISOR_TOKEN", value, 1) : ::unsetenv("SUPERVISOR_TOKEN");
  }
  // Puts back the saved value, or unsets the variable if it was unset when the constructor ran.
  ~SupervisorToken() { old_ ? ::setenv("SUPERVISOR_TOKEN", old_->c_str(), 1) : ::unsetenv("SUPERVISOR_TOKEN"); }

 private:
  // Stays empty when the variable was unset at construction.
  std::optional<std::string> old_;
};

class ReportIssue : public HaFixture {
 protected:
  // Calls report_issue directly with version 0.1.0; the default marker path does not exist, so the
  // method is binary unless a test passes a real file.
  Json report(std::optional<std::size_t> count = std::nullopt, const std::string& marker = "/nonexistent/.dockerenv") {
    tools::params::ReportIssueParams p;
    p.tool_call_count = count;
    return utility::report_issue(*rest, p, "0.1.0", marker);
  }
};

// Builds the whole expected report from its parts and compares the full JSON text at once, so a
// change to any field, text or order shows up.
TEST_F(ReportIssue, TheWholeReport) {
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(utility::platform_name(), "linux");
  EXPECT_EQ(utility::architecture_name(), "x86_64");
#endif
  const std::string os(utility::platform_name());
  const std::string arch(utility::architecture_name());
  ha.set_config({{"version", "2024.5.1"}, {"location_name", "Home"}, {"time_zone", "Europe/Paris"}});
  ha.set_state(state("light.a"));
  ha.set_state(state("sensor.b"));
  // Without a marker file the token changes nothing, and the method stays binary.
  SupervisorToken token("secret-supervisor-token");

  // Each \\n stands for the two characters that JSON text uses to write a line break inside a
  // string.
  const std::string environment = "## Environment\\n\\n- **domobridge Version:** 0.1.0\\n- **Installation Method:** "
                                  "binary\\n- **Platform:** " + os + " (" + arch +
                                  ")\\n- **Home Assistant Version:** 2024.5.1";
  // The bug template adds the entity count line, while the agent template below reuses the
  // environment block without it.
  const std::string bug =
      environment +
      "\\n- **Entity Count:** 2\\n\\n## Bug Description\\n<!-- ONE clear sentence: What went wrong? -->\\n\\n\\n"
      "## Steps to Reproduce\\n1.\\n2.\\n3.\\n\\n## Expected vs Actual Behavior\\n\\n**Expected:**\\n"
      "<!-- What should have happened? -->\\n\\n**Actual:**\\n<!-- What actually happened? -->\\n\\n---\\n\\n"
      "**Privacy reminder:** Please review and anonymize sensitive information (tokens, IPs, personal names) "
      "before submitting.";
  const std::string agent =
      environment +
      "\\n\\n## Agent Behavior Issue\\n\\n**Tool/Command used:**\\n<!-- Which MCP tool was called? -->\\n\\n"
      "**Input parameters:**\\n```json\\n<!-- Paste the tool call parameters -->\\n```\\n\\n"
      "**Expected agent behavior:**\\n<!-- What should the agent have done? -->\\n\\n**Actual agent behavior:**\\n"
      "<!-- What did the agent actually do? -->\\n\\n## Reproduction steps\\n1.\\n2.\\n3.\\n\\n---\\n\\n"
      "**Privacy reminder:** Please review and anonymize sensitive information before submitting.";
  // This text sits inside a JSON string within formatted_report, so its line breaks and quotes
  // appear escaped.
  const std::string diagnostic_pretty =
      "{\\n  \\\"mcp_version\\\": \\\"0.1.0\\\",\\n  \\\"installation_method\\\": \\\"binary\\\",\\n"
      "  \\\"ha_version\\\": \\\"2024.5.1\\\",\\n  \\\"entity_count\\\": 2,\\n  \\\"platform\\\": \\\"" + os +
      "\\\",\\n  \\\"arch\\\": \\\"" + arch + "\\\",\\n  \\\"toolchain_version\\\": \\\"\\\",\\n"
      "  \\\"location_name\\\": \\\"Home\\\",\\n  \\\"time_zone\\\": \\\"Europe/Paris\\\"\\n}";
  const std::string title = "[Bug] Issue with domobridge 0.1.0 on " + os;
  const std::string issues = "https://github.com/vexa-tools/domobridge/issues";

  // The count 7 shows up only in the note; recent_logs and startup_logs stay empty arrays.
  EXPECT_EQ(text(report(7)),
            R"({"success":true,"diagnostic_info":{"mcp_version":"0.1.0","installation_method":"binary",)"
            R"("ha_version":"2024.5.1","entity_count":2,"platform":")" + os + R"(","arch":")" + arch +
            R"(","toolchain_version":"","location_name":"Home","time_zone":"Europe/Paris"},)"
            R"("suggested_title":")" + title + R"(","issue_template":")" + bug +
            R"(","agent_behavior_template":")" + agent +
            R"(","anonymization_guide":"Before submitting, please review and redact:\n)"
            R"(- Long-lived access tokens (replace with <TOKEN>)\n- IP addresses and hostnames (replace with <IP> or <HOST>)\n)"
            R"(- GPS coordinates (replace with <LAT>, <LON>)\n- Personal names in entity/area names (replace with <NAME>)\n)"
            R"(- Email addresses (replace with <EMAIL>)\n- Any other personally identifiable information",)"
            R"("duplicate_check_urls":[")" + issues + "?q=is%3Aissue+%5BBug%5D+Issue+with+domobridge+0.1.0+on+" + os +
            R"(",")" + issues + R"(?q=is%3Aissue+is%3Aopen"],)"
            R"("formatted_report":"# )" + title + R"(\n\n## Diagnostic Info\n\n```json\n)" + diagnostic_pretty +
            R"(\n```\n\n)" + bug + R"(\n","recent_logs":[],"startup_logs":[],)"
            R"j("tool_call_log_note":"Tool call log buffer not available (requested 7 entries)",)j"
            R"("instructions":"Please include the diagnostic info above when reporting issues at )" + issues +
            R"(","submit_url":")" + issues + R"(/new"})");
}

// The marker is an empty temporary file, and a missing path is made by appending .absent to its
// name.
TEST_F(ReportIssue, InstallationMethod) {
  vexa::testing::TempFile marker("");
  struct Case {
    bool marker;
    const char* token;
    const char* method;
  };
  // Addon needs both the marker and a token that is valid UTF-8, but an empty token still counts.
  const Case cases[] = {
      {true, "x", "addon"},
      {true, "", "addon"},        // any value counts, even an empty one
      {true, "\xff\xfe", "docker"},  // not UTF-8
      {true, nullptr, "docker"},
      {false, "x", "binary"},     // the token alone says nothing
      {false, nullptr, "binary"},
  };
  for (const auto& c : cases) {
    // The guard sets the case's token for one pass only and restores the old value when the pass
    // ends.
    SupervisorToken token(c.token);
    EXPECT_EQ(utility::installation_method(c.marker ? marker.path : marker.path + ".absent"), c.method)
        << c.marker << " " << (c.token ? c.token : "(unset)");
  }
  // The token is looked at for its presence only: it never shows in the report.
  SupervisorToken token("secret-supervisor-token");
  // With the marker present and the token set, the report says addon but carries none of the
  // token's text.
  const std::string out = text(report(std::nullopt, marker.path));
  EXPECT_THAT(out, HasSubstr(R"("installation_method":"addon")"));
  EXPECT_THAT(out, Not(HasSubstr("secret-supervisor-token")));
}

// When the config and state requests fail, the report keeps default values and carries no trace of
// the failure.
TEST_F(ReportIssue, HomeAssistantFailuresLeaveDefaultsAndNoTrace) {
  ha.on("GET", "/api/config", FakeHa::HttpReply::text("config trouble: internal detail", 500));
  ha.on("GET", "/api/states", FakeHa::HttpReply::text("states trouble", 500));
  const Json out = report();
  const std::string all = text(out);
  EXPECT_TRUE(out["success"].get<bool>());
  // ha_version falls back to unknown, entity_count to 0, and location_name and time_zone to null.
  EXPECT_EQ(text(out["diagnostic_info"]["ha_version"]), R"("unknown")");
  EXPECT_EQ(text(out["diagnostic_info"]["entity_count"]), "0");
  EXPECT_EQ(text(out["diagnostic_info"]["location_name"]), "null");
  EXPECT_EQ(text(out["diagnostic_info"]["time_zone"]), "null");
  for (const char* field : {"issue_template", "agent_behavior_template", "formatted_report"})
    EXPECT_THAT(out[field].get<std::string>(), HasSubstr("- **Home Assistant Version:** unknown")) << field;
  EXPECT_THAT(out["issue_template"].get<std::string>(), HasSubstr("- **Entity Count:** 0\n"));
  // The agent template never has an entity count line.
  EXPECT_THAT(out["agent_behavior_template"].get<std::string>(), Not(HasSubstr("Entity Count")));
  // Without a count, the note names 0.
  EXPECT_EQ(out["tool_call_log_note"], "Tool call log buffer not available (requested 0 entries)");
  // Neither the error bodies, the status code nor the word HTTP reaches any part of the report.
  for (const char* trace : {"trouble", "500", "HTTP"}) EXPECT_THAT(all, Not(HasSubstr(trace)));

  // A version that is not a text is unknown too; the bug template ends without a line break, the
  // report with one.
  ha.set_config({{"version", 2024}});
  // A numeric version is treated the same as a failed request.
  const Json numbered = report();
  EXPECT_EQ(numbered["diagnostic_info"]["ha_version"], "unknown");
  EXPECT_TRUE(numbered["issue_template"].get<std::string>().ends_with("before submitting."));
  EXPECT_TRUE(numbered["formatted_report"].get<std::string>().ends_with("before submitting.\n"));
}

TEST_F(ReportIssue, ThroughTheCatalogue) {
  // A numeric string binds as the count; the body reads the server's version from its configuration.
  const Json out = result_json(call_tool("ha_report_issue", {{"tool_call_count", "12"}}));
  EXPECT_EQ(out["tool_call_log_note"], "Tool call log buffer not available (requested 12 entries)");
  EXPECT_EQ(out["diagnostic_info"]["mcp_version"], "0.1.0");
  // 2024.1.0 is the version reported by the fixture's fake Home Assistant, since this test sets no
  // configuration of its own.
  EXPECT_EQ(out["diagnostic_info"]["ha_version"], "2024.1.0");
}

}  // namespace
}  // namespace domobridge::testing
