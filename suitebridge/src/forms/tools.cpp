// The Forms tools: creating a form, reading it as a question list, changing it in batches, reading its
// responses, and opening or closing it for responses.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "forms/form.hpp"
#include "forms/tools.hpp"
#include "google/reply.hpp"

namespace suitebridge::forms {

namespace {

using nlohmann::json;

// The time a response was submitted: `lastSubmittedTime` when the response has that member, else
// `createTime`; "unknown" when the member so chosen is not a text.
std::string submitted_time(const json& response) {
  const char* name = google::member(response, "lastSubmittedTime") != nullptr ? "lastSubmittedTime" : "createTime";
  return google::text_member(response, name).value_or("unknown");
}

std::size_t answer_count(const json& response) {
  const json* answers = google::member(response, "answers");
  return answers != nullptr && answers->is_object() ? answers->size() : 0;
}

// Whether the form is published now: its publishSettings.publishState.isPublished. A form without
// publish settings is a legacy form, which is always published.
bool is_published(const json& form) {
  const json* settings = google::member(form, "publishSettings");
  const json* state = settings != nullptr ? google::member(*settings, "publishState") : nullptr;
  const json* published = state != nullptr ? google::member(*state, "isPublished") : nullptr;
  return published == nullptr || !published->is_boolean() || published->get<bool>();
}

}  // namespace

vexa::Result<json> run_forms_create(const GoogleClient& client, tools::CreateFormParams&& p) {
  json info = {{"title", p.title}};
  if (p.document_title) info["documentTitle"] = *p.document_title;
  auto reply = client.post(client.url(google::Host::FormsApi, "/v1/forms"), json{{"info", std::move(info)}});
  if (!reply) return vexa::fail(reply.error());
  const std::string form_id = google::text_member(*reply, "formId").value_or("unknown");
  std::string summary =
      fmt::format("Created form '{}'\nID: {}\nURL: {}", p.title, form_id, editor_link(client, form_id));
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_forms_get(const GoogleClient& client, tools::FormIdParams&& p) {
  return get_form(client, p.form_id);
}

// The Forms API keeps "accepting responses" in publishSettings.publishState beside isPublished; both
// are sent, and a form accepts responses only while it is published. Opening publishes the form;
// closing keeps it as published (or not) as it is now, which is read first.
vexa::Result<json> run_forms_set_publish_settings(const GoogleClient& client, tools::SetFormPublishParams&& p) {
  bool published = true;
  if (!p.accepting_responses) {
    auto form = client.get(form_url(client, p.form_id));
    if (!form) return vexa::fail(form.error());
    published = is_published(*form);
  }
  const json body = {
      {"publishSettings",
       {{"publishState", {{"isPublished", published}, {"isAcceptingResponses", p.accepting_responses}}}}},
      {"updateMask", "publishState"}};
  auto reply = client.post(form_url(client, p.form_id).path(":setPublishSettings"), body);
  if (!reply) return vexa::fail(reply.error());
  return tools::with_summary(std::move(*reply),
                             fmt::format("Form '{}' is now {} responses", p.form_id,
                                         p.accepting_responses ? "accepting" : "not accepting"));
}

vexa::Result<json> run_forms_get_response(const GoogleClient& client, tools::GetFormResponseParams&& p) {
  auto reply = client.get(form_url(client, p.form_id).path("/responses").segment(p.response_id));
  if (!reply) return vexa::fail(reply.error());
  std::string summary = fmt::format("Response '{}' -- Submitted: {} -- {} answers", p.response_id,
                                    submitted_time(*reply), answer_count(*reply));
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_forms_list_responses(const GoogleClient& client, tools::ListFormResponsesParams&& p) {
  auto reply = client.get_with_params(form_url(client, p.form_id).path("/responses"),
                                      {{"pageSize", std::to_string(p.max_results)}});
  if (!reply) return vexa::fail(reply.error());
  const json* responses = google::member(*reply, "responses");
  const bool listed = responses != nullptr && responses->is_array();
  std::string summary = fmt::format("Responses ({}):", listed ? responses->size() : 0);
  if (listed) {
    std::size_t i = 0;
    for (const json& response : *responses) {
      const std::string time = submitted_time(response);
      summary += fmt::format("\n{}. Submitted: {} -- {} answers", ++i, tools::date_part(time), answer_count(response));
    }
  }
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_forms_batch_update(const GoogleClient& client, tools::BatchUpdateFormParams&& p) {
  const std::size_t count = p.requests.size();
  auto reply = client.post(form_url(client, p.form_id).path(":batchUpdate"), json{{"requests", std::move(p.requests)}});
  if (!reply) return vexa::fail(reply.error());
  return tools::with_summary(std::move(*reply),
                             fmt::format("Applied {} update(s) to form '{}'", count, p.form_id));
}

}  // namespace suitebridge::forms
