#include "google/endpoints.hpp"

namespace suitebridge::google {

GoogleEndpoints GoogleEndpoints::at(std::string_view base) {
  GoogleEndpoints e;
  const std::string b(base);
  e.token_url = b + "/token";
  e.authorization_url = b + "/o/oauth2/v2/auth";
  for (std::string* host : {&e.drive_api, &e.docs_api, &e.sheets_api, &e.slides_api, &e.gmail_api,
                            &e.calendar_api, &e.people_api, &e.chat_api, &e.forms_api, &e.tasks_api,
                            &e.script_api, &e.search_api}) {
    *host = b;
  }
  return e;
}

}  // namespace suitebridge::google
