#pragma once
// Forms for the fake Google: the path of a form and a form served by it.
//
//   vexa::fake::forms::serve_form(google, "f1", R"({"formId":"f1","info":{"title":"Survey"}})");
//   google.on("POST", vexa::fake::forms::form_path("f1") + ":batchUpdate", Reply::json(200, "{}"));
#include <string>
#include <string_view>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake::forms {

// "/v1/forms/" + the id as one percent-encoded segment.
[[nodiscard]] std::string form_path(std::string_view form_id);

// Answers GET of the form with `form` (JSON text).
void serve_form(FakeHttpServer& google, std::string_view form_id, std::string form);

}  // namespace vexa::fake::forms
