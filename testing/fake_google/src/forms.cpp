/*
 * Builds the Forms API path for a form id, encoding the id as one path segment, and registers a
 * fixed 200 reply there.
 */
#include "vexa/fake/google/forms.hpp"

#include "vexa/http.hpp"

namespace vexa::fake::forms {

std::string form_path(std::string_view form_id) {
  return "/v1/forms/" + vexa::http::encode_path_segment(form_id).value();
}

void serve_form(FakeHttpServer& google, std::string_view form_id, std::string form) {
  google.on("GET", form_path(form_id), Reply::json(200, std::move(form)));
}

}  // namespace vexa::fake::forms
