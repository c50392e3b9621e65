#pragma once
// Reading a form as a list of questions: the form's items, whose shapes nest several levels deep in
// the Forms API, turned into flat item objects and two text summaries.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"
#include "vexa/error.hpp"

namespace suitebridge::forms {

// The answer of forms_get: GET /v1/forms/{formId}, then the form's title, description, links, item
// objects, item lines and summary beside the whole reply under "raw".
[[nodiscard]] vexa::Result<nlohmann::json> get_form(const google::GoogleClient& client, std::string_view form_id);

// The valued options of an `options` array as an array, in order: whole copies of the elements that are
// objects whose `value` is a text that is not empty. A value that is not an array gives an empty array.
[[nodiscard]] nlohmann::json valued_options(const nlohmann::json& options);

// The Forms web pages of a form: the editor (/forms/d/{id}/edit) and the responder page
// (/forms/d/{id}/viewform). The empty text when the id cannot be a path segment.
[[nodiscard]] std::string editor_link(const google::GoogleClient& client, std::string_view form_id);
[[nodiscard]] std::string responder_link(const google::GoogleClient& client, std::string_view form_id);

// /v1/forms/{formId} on the Forms API host, the id one segment.
[[nodiscard]] google::Url form_url(const google::GoogleClient& client, std::string_view form_id);

}  // namespace suitebridge::forms
