// Versions and deployments of an Apps Script project, its recent executions and its usage figures.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "apps_script/common.hpp"
#include "apps_script/tools.hpp"
#include "google/reply.hpp"
#include "vexa/text.hpp"

namespace suitebridge::apps_script {

namespace {

using nlohmann::json;

// A version number of a reply: a JSON integer that fits a signed 64-bit integer.
std::optional<std::int64_t> version_number(const json& value) {
  // Reads the member through a pointer, so a reply that has no "versionNumber" yields nullopt
  // instead of an error. as_i64 decides whether the value it finds fits.
  const json* number = google::member(value, "versionNumber");
  return number != nullptr ? google::as_i64(*number) : std::nullopt;
}

// " -- {description}" when the member is a text that is not empty, else nothing.
std::string description_part(const json& value) {
  const auto description = google::text_member(value, "description");
  // An empty description adds no separator, so a version without one prints as "v3 (…)" with no
  // trailing " -- ".
  return description && !description->empty() ? " -- " + *description : std::string();
}

google::Url versions_url(const GoogleClient& client, std::string_view script_id) {
  return project_url(client, script_id).path("/versions");
}

google::Url deployments_url(const GoogleClient& client, std::string_view script_id) {
  return project_url(client, script_id).path("/deployments");
}

google::Url deployment_url(const GoogleClient& client, std::string_view script_id, std::string_view deployment_id) {
  // The deployment id is appended as its own path segment under the deployments collection.
  return deployments_url(client, script_id).segment(deployment_id);
}

// Deploys a version cut for this deployment just before. The version stays in the project when the
// deployment fails, so the error names it: a retry with that version_number reuses it instead of
// cutting another.
vexa::Error naming_cut_version(vexa::Error error, std::int64_t version) {
  // Both placeholders name argument 0, so the same number appears twice in the note.
  error.message += fmt::format(
      " (version {0} was created for this deployment and remains in the project: retry with "
      "version_number {0} to use it instead of creating another)",
      version);
  return error;
}

vexa::Result<json> create_deployment(const GoogleClient& client, const tools::ManageScriptDeploymentParams& p) {
  // The 0 is only a placeholder; exactly one branch below always overwrites it before it is used.
  std::int64_t version = 0;
  // Records whether this call created the version, so the failure path knows whether to name it in
  // the error.
  const bool cut = !p.version_number.has_value();
  if (p.version_number) {
    version = *p.version_number;
  } else {
    // The default text is used only when the caller gave no description. The same p.description is
    // also sent with the deployment below.
    const json body = {{"description", p.description.value_or("Auto-created version for deployment")}};
    auto created = client.post(versions_url(client, p.script_id), body);
    if (!created) return vexa::fail(created.error());
    const auto number = version_number(*created);
    // A created reply without a usable number stops here, before any deployment request is made.
    if (!number) return vexa::fail("Failed to create version");
    version = *number;
  }
  // With no description, an empty string is sent rather than the version's default text.
  const json body = {{"versionNumber", version}, {"description", p.description.value_or("")}};
  auto reply = client.post(deployments_url(client, p.script_id), body);
  // Only a version cut by this call gets the retry note. A caller-supplied version_number leaves
  // the error as it came.
  if (!reply) return vexa::fail(cut ? naming_cut_version(reply.error(), version) : reply.error());

  // The id is copied out before the reply is moved into "raw" below; "unknown" stands in when the
  // reply has no deploymentId.
  const std::string id = text_or(*reply, "deploymentId", "unknown");
  json result;
  result["summary"] = fmt::format("Created deployment '{}' (version {})", id, version);
  result["status"] = "created";
  result["deployment_id"] = id;
  result["version_number"] = version;
  result["script_id"] = p.script_id;
  result["raw"] = std::move(*reply);
  return result;
}

vexa::Result<json> update_deployment(const GoogleClient& client, const tools::ManageScriptDeploymentParams& p) {
  // Checked before any request is sent.
  if (!p.deployment_id) return vexa::fail("deployment_id is required for update action");
  json body = json::object();
  // With neither description nor version_number, the body stays an empty object and the PUT is
  // still sent.
  if (p.description || p.version_number) {
    json config = json::object();
    if (p.description) config["description"] = *p.description;
    if (p.version_number) config["versionNumber"] = *p.version_number;
    body["deploymentConfig"] = std::move(config);
  }
  auto reply = client.put(deployment_url(client, p.script_id, *p.deployment_id), body);
  if (!reply) return vexa::fail(reply.error());
  json result;
  result["summary"] = fmt::format("Updated deployment '{}'", *p.deployment_id);
  result["status"] = "updated";
  result["deployment_id"] = *p.deployment_id;
  result["script_id"] = p.script_id;
  result["raw"] = std::move(*reply);
  return result;
}

vexa::Result<json> delete_deployment(const GoogleClient& client, const tools::ManageScriptDeploymentParams& p) {
  if (!p.deployment_id) return vexa::fail("deployment_id is required for delete action");
  // A delete sends no body, and its result carries no "raw" reply.
  auto reply = client.delete_(deployment_url(client, p.script_id, *p.deployment_id));
  if (!reply) return vexa::fail(reply.error());
  json result;
  result["summary"] = fmt::format("Deleted deployment '{}'", *p.deployment_id);
  result["status"] = "deleted";
  result["deployment_id"] = *p.deployment_id;
  result["script_id"] = p.script_id;
  return result;
}

}  // namespace

vexa::Result<json> run_script_list_versions(const GoogleClient& client, tools::ListScriptVersionsParams&& p) {
  auto reply = client.get(versions_url(client, p.script_id));
  if (!reply) return vexa::fail(reply.error());
  const json& versions = array_member(*reply, "versions");
  // The count comes from the size of the array that array_member returns.
  std::string summary = fmt::format("Versions ({}):", versions.size());
  for (const json& version : versions) {
    const std::string created = text_or(version, "createTime", "");
    // A version without a readable number prints as v0. For example, version 3 described "fix"
    // yields a line like "  v3 (…) -- fix".
    summary += fmt::format("\n  v{} ({}){}", version_number(version).value_or(0), tools::date_part(created),
                           description_part(version));
  }
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_script_get_version(const GoogleClient& client, tools::GetScriptVersionParams&& p) {
  // The number becomes a path segment, for example …/versions/7.
  auto reply = client.get(versions_url(client, p.script_id).segment(std::to_string(p.version_number)));
  if (!reply) return vexa::fail(reply.error());
  // Unlike the listing, createTime is printed whole here rather than passed through date_part.
  std::string summary = fmt::format("Version {} (created: {}){}", p.version_number, text_or(*reply, "createTime", ""),
                                    description_part(*reply));
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_script_create_version(const GoogleClient& client, tools::CreateScriptVersionParams&& p) {
  json body = json::object();
  if (p.description) body["description"] = *p.description;
  auto reply = client.post(versions_url(client, p.script_id), body);
  if (!reply) return vexa::fail(reply.error());
  std::string summary =
      fmt::format("Created version {} of project '{}'", version_number(*reply).value_or(0), p.script_id);
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_script_list_deployments(const GoogleClient& client, tools::ListScriptDeploymentsParams&& p) {
  auto reply = client.get(deployments_url(client, p.script_id));
  if (!reply) return vexa::fail(reply.error());
  const json& deployments = array_member(*reply, "deployments");
  std::string summary = fmt::format("Deployments ({}):", deployments.size());
  // Pre-incremented in the format call below, so numbering starts at 1.
  std::size_t i = 0;
  for (const json& deployment : deployments) {
    std::string version;
    std::string description;
    // The config is read only when it is an object. Otherwise version and description stay empty
    // and only the id is printed.
    if (const json* config = google::member(deployment, "deploymentConfig"); config != nullptr && config->is_object()) {
      if (auto number = version_number(*config)) version = fmt::format(" (v{})", *number);
      description = description_part(*config);
    }
    // For example, deployment "abc" on version 3 described "live" yields "1. abc (v3) -- live".
    summary += fmt::format("\n{}. {}{}{}", ++i, text_or(deployment, "deploymentId", "unknown"), version, description);
  }
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_script_manage_deployment(const GoogleClient& client, tools::ManageScriptDeploymentParams&& p) {
  // Lower-cased so that "Create" or "DELETE" match. The error below shows the lowered text, not
  // the caller's.
  const std::string action = vexa::text::to_lower(p.action);
  if (action == "create") return create_deployment(client, p);
  if (action == "update") return update_deployment(client, p);
  if (action == "delete") return delete_deployment(client, p);
  return vexa::fail(fmt::format("Invalid action '{}'. Must be 'create', 'update', or 'delete'.", action));
}

vexa::Result<json> run_script_list_processes(const GoogleClient& client, tools::ListScriptProcessesParams&& p) {
  // Processes are listed from the Script API host as a whole; p carries no script id into this
  // request.
  auto reply = client.get_with_params(client.url(google::Host::ScriptApi, "/v1/processes"),
                                      {{"pageSize", page_size(p.max_results)}});
  if (!reply) return vexa::fail(reply.error());
  // The count covers only the processes in this one reply.
  std::string summary = fmt::format("Script processes ({}):", array_member(*reply, "processes").size());
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_script_get_metrics(const GoogleClient& client, tools::GetScriptMetricsParams&& p) {
  auto reply = client.get_with_params(project_url(client, p.script_id).path("/metrics"),
                                      {{"metricsGranularity", "DAILY"}});
  if (!reply) return vexa::fail(reply.error());
  return tools::with_summary(std::move(*reply),
                             fmt::format("Metrics for script '{}' (daily granularity)", p.script_id));
}

}  // namespace suitebridge::apps_script
