#pragma once
// Where the Google client sends its requests: the OAuth 2.0 endpoints and the API host of each service.
// The defaults are Google's published addresses; tests point every API host and both OAuth endpoints
// at one loopback fake with `GoogleEndpoints::at`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace suitebridge::google {

// The hosts a request or a link can start from (see `Url`).
enum class Host : std::uint8_t {
  DriveApi,
  DocsApi,
  SheetsApi,
  SlidesApi,
  GmailApi,
  CalendarApi,
  PeopleApi,
  ChatApi,
  FormsApi,
  TasksApi,
  ScriptApi,
  SearchApi,
  DriveWeb,
  DocsWeb,
  GmailWeb,
  ScriptWeb,
  FormsWeb,
};

struct GoogleEndpoints {
  // OAuth 2.0
  std::string token_url = "https://oauth2.googleapis.com/token";
  std::string authorization_url = "https://accounts.google.com/o/oauth2/v2/auth";
  // Prefix of every scope but `openid`.
  std::string scope_prefix = "https://www.googleapis.com/auth/";

  // API hosts: scheme and host, no trailing slash. Requests are built on them with `Url`
  // (for example the path "/drive/v3/files" on the Drive API host).
  std::string drive_api = "https://www.googleapis.com";
  std::string docs_api = "https://docs.googleapis.com";
  std::string sheets_api = "https://sheets.googleapis.com";
  std::string slides_api = "https://slides.googleapis.com";
  std::string gmail_api = "https://gmail.googleapis.com";
  std::string calendar_api = "https://www.googleapis.com";
  std::string people_api = "https://people.googleapis.com";
  std::string chat_api = "https://chat.googleapis.com";
  std::string forms_api = "https://forms.googleapis.com";
  std::string tasks_api = "https://tasks.googleapis.com";
  std::string script_api = "https://script.googleapis.com";
  std::string search_api = "https://customsearch.googleapis.com";

  // Web hosts that appear in addresses handed back to the caller (never fetched by the program).
  std::string drive_web = "https://drive.google.com";
  std::string docs_web = "https://docs.google.com";
  std::string gmail_web = "https://mail.google.com";
  std::string script_web = "https://script.google.com";
  std::string forms_web = "https://docs.google.com";

  // The address of `host`.
  [[nodiscard]] const std::string& base(Host host) const;

  // Every API host and both OAuth endpoints at `base` (scheme, host and port, no trailing slash):
  // the token endpoint becomes base + "/token", the authorisation endpoint base + "/o/oauth2/v2/auth".
  // The scope prefix and the web hosts keep their real values: they are texts, not places to connect to.
  static GoogleEndpoints at(std::string_view base);
};

// Process-level tests send every Google endpoint and the credential service to one loopback fake by
// setting this variable to "http://127.0.0.1:<port>" (or localhost, or [::1]); nothing else is accepted.
inline constexpr const char* kTestLoopbackVariable = "SUITEBRIDGE_TEST_LOOPBACK";

// (vexa::http::loopback_base decides which values are accepted.)

}  // namespace suitebridge::google
