/*
 * Builds an endpoint set that points at one test base, and maps each `Host` to its configured
 * address.
 */
#include "google/endpoints.hpp"

namespace suitebridge::google {

GoogleEndpoints GoogleEndpoints::at(std::string_view base) {
  GoogleEndpoints e;
  const std::string b(base);
  e.token_url = b + "/token";
  e.authorization_url = b + "/o/oauth2/v2/auth";
  // Covers the twelve API hosts. The scope prefix and the five web hosts keep their default
  // values.
  for (std::string* host : {&e.drive_api, &e.docs_api, &e.sheets_api, &e.slides_api, &e.gmail_api,
                            &e.calendar_api, &e.people_api, &e.chat_api, &e.forms_api, &e.tasks_api,
                            &e.script_api, &e.search_api}) {
    *host = b;
  }
  return e;
}

const std::string& GoogleEndpoints::base(Host host) const {
  switch (host) {
    case Host::DriveApi: return drive_api;
    case Host::DocsApi: return docs_api;
    case Host::SheetsApi: return sheets_api;
    case Host::SlidesApi: return slides_api;
    case Host::GmailApi: return gmail_api;
    case Host::CalendarApi: return calendar_api;
    case Host::PeopleApi: return people_api;
    case Host::ChatApi: return chat_api;
    case Host::FormsApi: return forms_api;
    case Host::TasksApi: return tasks_api;
    case Host::ScriptApi: return script_api;
    case Host::SearchApi: return search_api;
    case Host::DriveWeb: return drive_web;
    case Host::DocsWeb: return docs_web;
    case Host::GmailWeb: return gmail_web;
    case Host::ScriptWeb: return script_web;
    case Host::FormsWeb: return forms_web;
  }
  // Only a `Host` made from a number outside the enumerators gets here. Without this return the
  // function would fall off its end, which is undefined behaviour.
  return drive_api;  // not reached: every host is listed above
}


}  // namespace suitebridge::google
