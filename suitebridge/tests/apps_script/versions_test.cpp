// Versions, deployments, processes and metrics of Apps Script projects, against the fake Google.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "suitebridge/testing/fixture.hpp"
#include "vexa/fake/google/drive.hpp"

namespace suitebridge::apps_script {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using vexa::fake::Reply;
using vexa::fake::drive::error_reply;

TEST(Versions, ListGetAndCreate) {
  GoogleFixture f;
  f.google.on("GET", "/v1/projects/s1/versions", Reply::json(200, R"({"versions":[
      {"versionNumber":3,"createTime":"2025-03-01T10:00:00Z","description":"First"},
      {"versionNumber":4,"createTime":"2025-03-02","description":""},
      {"versionNumber":5.5},
      "odd"]})"));
  auto listed = f.call("script_list_versions", {{"script_id", "s1"}});
  ASSERT_TRUE(listed.ok) << listed;
  // Each entry becomes "vN (date) -- description", where the date is the first ten characters of
  // createTime, so 2025-03-01T10:00:00Z gives 2025-03-01. An empty description drops the " -- "
  // part. The fractional 5.5 and the bare string "odd" both fall back to v0 with an empty date,
  // yet still count toward the 4.
  EXPECT_EQ(listed.json()["summary"], "Versions (4):\n  v3 (2025-03-01) -- First\n  v4 (2025-03-02)\n  v0 ()\n  v0 ()");
  EXPECT_EQ(listed.json()["versions"].size(), 4u);

  f.google.on("GET", "/v1/projects/s2/versions", Reply::json(200, "{}"));
  // With no "versions" key, the answer holds only the summary; no empty array is added.
  EXPECT_EQ(f.call("script_list_versions", {{"script_id", "s2"}}).text, R"json({
  "summary": "Versions (0):"
})json");

  f.google.on("GET", "/v1/projects/s1/versions/7",
              Reply::json(200, R"({"versionNumber":7,"createTime":"2025-03-01T10:00:00Z","description":"Fix"})"));
  auto got = f.call("script_get_version", {{"script_id", "s1"}, {"version_number", 7}});
  ASSERT_TRUE(got.ok) << got;
  // The reply's own fields come back untouched beside the summary, and the keys print in sorted
  // order. This summary shows the full createTime, not the ten-character date the list uses.
  EXPECT_EQ(got.text, R"json({
  "createTime": "2025-03-01T10:00:00Z",
  "description": "Fix",
  "summary": "Version 7 (created: 2025-03-01T10:00:00Z) -- Fix",
  "versionNumber": 7
})json");
  f.google.on("GET", "/v1/projects/s1/versions/8", Reply::json(200, "{}"));
  // An empty reply still names the version, taking 8 from the version_number argument, with an
  // empty creation time and no description part.
  EXPECT_EQ(f.call("script_get_version", {{"script_id", "s1"}, {"version_number", 8}}).json()["summary"],
            "Version 8 (created: )");

  f.google.on("POST", "/v1/projects/s1/versions", Reply::json(200, R"({"versionNumber":9})"));
  auto created = f.call("script_create_version", {{"script_id", "s1"}, {"description", ""}});
  // An empty description is still sent, as the first recorded body below shows, but it adds
  // nothing to the summary.
  EXPECT_EQ(created.json()["summary"], "Created version 9 of project 's1'");
  f.google.on("POST", "/v1/projects/s1/versions", Reply::json(200, R"({"versionNumber":"9"})"));
  auto bare = f.call("script_create_version", {{"script_id", "s1"}});
  // The second registration answers the later call; its string "9" is not taken as a version
  // number, so the summary falls back to 0.
  EXPECT_EQ(bare.json()["summary"], "Created version 0 of project 's1'");
  const auto seen = f.google.requests_to("POST", "/v1/projects/s1/versions");
  ASSERT_EQ(seen.size(), 2u);
  // The body carries a description whenever the caller passed one, even an empty one; without the
  // argument the body is an empty object.
  EXPECT_EQ(seen[0].body, R"({"description":""})");
  EXPECT_EQ(seen[1].body, "{}");
}

TEST(Deployments, ListShowsVersionAndDescription) {
  GoogleFixture f;
  f.google.on("GET", "/v1/projects/s1/deployments", Reply::json(200, R"({"deployments":[
      {"deploymentId":"AKf1","deploymentConfig":{"versionNumber":2,"description":"Live"}},
      {"deploymentId":"HEAD","deploymentConfig":{"description":""}},
      {"deploymentConfig":"x"}]})"));
  auto listed = f.call("script_list_deployments", {{"script_id", "s1"}});
  ASSERT_TRUE(listed.ok) << listed;
  // Entries are numbered from 1 as "id (vN) -- description". A missing versionNumber drops the
  // "(vN)" and an empty description drops its part. An entry with no deploymentId, or with a
  // deploymentConfig that is not an object, shows as "unknown".
  EXPECT_EQ(listed.json()["summary"], "Deployments (3):\n1. AKf1 (v2) -- Live\n2. HEAD\n3. unknown");
}

TEST(ManageDeployment, CreateCutsAVersionWhenNoneIsGiven) {
  GoogleFixture f;
  f.google.on("POST", "/v1/projects/s1/versions", Reply::json(200, R"({"versionNumber":12})"));
  f.google.on("POST", "/v1/projects/s1/deployments", Reply::json(200, R"({"deploymentId":"AKd"})"));
  // The action is matched without regard to case, so "Create" works like "create".
  auto answer = f.call("script_manage_deployment", {{"script_id", "s1"}, {"action", "Create"}});
  ASSERT_TRUE(answer.ok) << answer;
  // version_number in the answer is the number the auto-created version got, and raw is the
  // deployment reply as received.
  EXPECT_EQ(answer.text, R"json({
  "deployment_id": "AKd",
  "raw": {
    "deploymentId": "AKd"
  },
  "script_id": "s1",
  "status": "created",
  "summary": "Created deployment 'AKd' (version 12)",
  "version_number": 12
})json");
  auto seen = f.google.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/v1/projects/s1/versions");
  // Without a version_number, a version is cut first with a fixed description, and its number, 12,
  // goes into the deployment body; the deployment's own description stays empty when none is
  // given.
  EXPECT_EQ(seen[0].body, R"({"description":"Auto-created version for deployment"})");
  EXPECT_EQ(seen[1].path, "/v1/projects/s1/deployments");
  EXPECT_EQ(seen[1].body, R"({"description":"","versionNumber":12})");

  // A description goes into both bodies; a given version is deployed as it is, with one request.
  f.google.clear_requests();
  ASSERT_TRUE(f.call("script_manage_deployment", {{"script_id", "s1"}, {"action", "create"}, {"description", "v1"}}).ok);
  seen = f.google.requests();
  // The caller's description replaces the fixed one on the version and is reused on the
  // deployment.
  EXPECT_EQ(seen[0].body, R"({"description":"v1"})");
  EXPECT_EQ(seen[1].body, R"({"description":"v1","versionNumber":12})");
  f.google.clear_requests();
  f.google.on("POST", "/v1/projects/s1/deployments", Reply::json(200, "[]"));
  auto given = f.call("script_manage_deployment", {{"script_id", "s1"}, {"action", "create"}, {"version_number", 4}});
  // A deployment reply that is not an object, here "[]", leaves the id as "unknown", while the
  // summary still names version 4.
  EXPECT_EQ(given.json()["summary"], "Created deployment 'unknown' (version 4)");
  ASSERT_EQ(f.google.requests().size(), 1u);
  // A given version_number skips the version step, so only the deployment POST is recorded.
  EXPECT_EQ(f.google.requests()[0].body, R"({"description":"","versionNumber":4})");
}

// The version cut for a deployment stays when the deployment fails: the error names it, so that a
// retry reuses it instead of cutting another; a caller's own version needs no such note.
TEST(ManageDeployment, AFailedDeploymentNamesTheVersionItLeft) {
  GoogleFixture f;
  f.google.on("POST", "/v1/projects/s1/versions", Reply::json(200, R"({"versionNumber":12})"));
  f.google.on("POST", "/v1/projects/s1/deployments", error_reply(400, "Too many deployments."));
  auto cut = f.call("script_manage_deployment", {{"script_id", "s1"}, {"action", "create"}});
  // -32603 is the JSON-RPC internal-error code, which the tool answers with on this failure.
  EXPECT_EQ(cut.code, -32603) << cut;
  EXPECT_EQ(cut.message,
            "Google API error (400): Too many deployments. (version 12 was created for this deployment and remains "
            "in the project: retry with version_number 12 to use it instead of creating another)");
  auto retried = f.call("script_manage_deployment", {{"script_id", "s1"}, {"action", "create"}, {"version_number", 12}});
  EXPECT_EQ(retried.message, "Google API error (400): Too many deployments.");
  // There is one version POST across both attempts, because the retry with version_number 12 cut
  // nothing new.
  EXPECT_EQ(f.google.count("POST", "/v1/projects/s1/versions"), 1u);
  EXPECT_EQ(f.google.count("POST", "/v1/projects/s1/deployments"), 2u);

  // A version reply without a usable number stops before the deployment; a refused version too.
  f.google.clear_requests();
  // A float 1.0 is not accepted as a version number, so the flow stops with a generic message.
  f.google.on("POST", "/v1/projects/s1/versions", Reply::json(200, R"({"versionNumber":1.0})"));
  EXPECT_EQ(f.call("script_manage_deployment", {{"script_id", "s1"}, {"action", "create"}}).message,
            "Failed to create version");
  f.google.on("POST", "/v1/projects/s1/versions", error_reply(403, "The caller does not have permission"));
  EXPECT_EQ(f.call("script_manage_deployment", {{"script_id", "s1"}, {"action", "create"}}).message,
            "Google API error (403): The caller does not have permission");
  // This is counted after clear_requests, so it shows that neither the unusable number nor the 403
  // led to a deployment POST.
  EXPECT_EQ(f.google.count("POST", "/v1/projects/s1/deployments"), 0u);
}

TEST(ManageDeployment, UpdateBodiesAndDelete) {
  const std::pair<json, const char*> updates[] = {
      {{{"version_number", 5}}, R"({"deploymentConfig":{"versionNumber":5}})"},
      {{{"description", "d"}}, R"({"deploymentConfig":{"description":"d"}})"},
      {{{"description", "d"}, {"version_number", 5}}, R"({"deploymentConfig":{"description":"d","versionNumber":5}})"},
      {json::object(), "{}"},
  };
  // Each case gets a fresh fixture, so requests()[0] is that case's PUT. version_number and
  // description map into deploymentConfig; with neither, the body is an empty object rather than
  // an empty deploymentConfig.
  for (const auto& [extra, body] : updates) {
    GoogleFixture f;
    f.google.on("PUT", "/v1/projects/s1/deployments/AKd", Reply::json(200, R"({"deploymentId":"AKd"})"));
    // The upper-case "UPDATE" is accepted as well.
    json arguments = {{"script_id", "s1"}, {"action", "UPDATE"}, {"deployment_id", "AKd"}};
    arguments.update(extra);
    auto answer = f.call("script_manage_deployment", arguments);
    ASSERT_TRUE(answer.ok) << answer;
    EXPECT_EQ(answer.json(), json::parse(R"({"deployment_id":"AKd","raw":{"deploymentId":"AKd"},"script_id":"s1",
                                             "status":"updated","summary":"Updated deployment 'AKd'"})"));
    EXPECT_EQ(f.google.requests()[0].body, body);
  }

  GoogleFixture f;
  f.google.on("DELETE", "/v1/projects/s1/deployments/AKd", Reply::empty(200));
  // version_number is ignored for delete, and the answer carries no raw field.
  auto deleted = f.call("script_manage_deployment",
                        {{"script_id", "s1"}, {"action", "delete"}, {"deployment_id", "AKd"}, {"version_number", 3}});
  EXPECT_EQ(deleted.text, R"json({
  "deployment_id": "AKd",
  "script_id": "s1",
  "status": "deleted",
  "summary": "Deleted deployment 'AKd'"
})json");
}

TEST(ManageDeployment, RefusalsSendNothing) {
  // The action is lowercased before it is checked, so "DELETE " appears as "delete " in the
  // message, with its trailing space kept, and is refused. A null deployment_id counts as missing,
  // and "." or ".." is refused as a path segment, whether as deployment id or as script_id, even
  // for create.
  const std::pair<json, const char*> cases[] = {
      {{{"action", "remove"}}, "Invalid action 'remove'. Must be 'create', 'update', or 'delete'."},
      {{{"action", "DELETE "}}, "Invalid action 'delete '. Must be 'create', 'update', or 'delete'."},
      {{{"action", "update"}}, "deployment_id is required for update action"},
      {{{"action", "delete"}, {"deployment_id", nullptr}}, "deployment_id is required for delete action"},
      {{{"action", "delete"}, {"deployment_id", ".."}}, "invalid URL path segment \"..\""},
      {{{"action", "create"}, {"version_number", 1}, {"deployment_id", "x"}, {"script_id", "."}},
       "invalid URL path segment \".\""},
  };
  GoogleFixture f;
  for (const auto& [extra, message] : cases) {
    json arguments = {{"script_id", "s1"}};
    arguments.update(extra);
    auto refused = f.call("script_manage_deployment", arguments);
    EXPECT_EQ(refused.code, -32603) << refused;
    EXPECT_EQ(refused.message, message);
  }
  // One fixture serves all cases, so an empty request log shows that no refusal reached the fake.
  EXPECT_TRUE(f.google.requests().empty());
}

TEST(Processes, PageSizeAndCount) {
  // An absent max_results sends a page size of 10; 0 is raised to 1 and 250 is cut to 100.
  const std::pair<json, const char*> cases[] = {{nullptr, "10"}, {0, "1"}, {250, "100"}};
  for (const auto& [max_results, sent] : cases) {
    GoogleFixture f;
    f.google.on("GET", "/v1/processes", Reply::json(200, R"({"processes":[{"functionName":"f"},{}]})"));
    auto answer = f.call("script_list_processes", max_results.is_null() ? json::object() : json{{"max_results", max_results}});
    ASSERT_TRUE(answer.ok) << answer;
    // The empty process object is counted as well, so both entries appear in the count.
    EXPECT_EQ(answer.json()["summary"], "Script processes (2):");
    EXPECT_EQ(f.google.requests()[0].target, std::string("/v1/processes?pageSize=") + sent);
  }
  GoogleFixture f;
  f.google.on("GET", "/v1/processes", Reply::json(200, "{}"));
  // A reply without "processes" counts as zero.
  EXPECT_EQ(f.call("script_list_processes", json::object()).json()["summary"], "Script processes (0):");
}

TEST(Metrics, DailyGranularityForTheCallersScript) {
  GoogleFixture f;
  // The space in the script id is percent-encoded as %20 in the path, so the reply is registered
  // on the encoded form.
  f.google.on("GET", "/v1/projects/s%201/metrics", Reply::json(200, R"({"activeUsers":[{"value":"3"}]})"));
  auto answer = f.call("script_get_metrics", {{"script_id", "s 1"}});
  ASSERT_TRUE(answer.ok) << answer;
  // The summary quotes the id as the caller gave it, unencoded, and the reply's fields pass
  // through beside it.
  EXPECT_EQ(answer.text, R"json({
  "activeUsers": [
    {
      "value": "3"
    }
  ],
  "summary": "Metrics for script 's 1' (daily granularity)"
})json");
  // Daily granularity is sent as a query parameter even though the call passed no granularity
  // argument.
  EXPECT_EQ(f.google.requests()[0].target, "/v1/projects/s%201/metrics?metricsGranularity=DAILY");
}

}  // namespace
}  // namespace suitebridge::apps_script
