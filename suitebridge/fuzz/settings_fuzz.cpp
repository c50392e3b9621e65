// Fuzz target of the settings-file readers of the authorisation flow: the input is the text of
// ~/.vexa/google-workspace-config.yaml. The client id, when the text names one, is a non-empty
// UTF-8 text on one line, without the quotes around it, other than the placeholder; the consent
// address made with it holds only the characters such an address may.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "auth/oauth.hpp"
#include "vexa/utf8.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool is_address_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view(":/?&=%._-").find(c) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace auth = suitebridge::auth;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)auth::has_refresh_token_line(text);
  const auto id = auth::client_id_from_settings(text);
  if (!id) return 0;
  if (id->empty()) fail("an empty client id");
  if (*id == auth::kPlaceholder) fail("the placeholder as a client id");
  if (!vexa::is_valid_utf8(*id)) fail("a client id that is not UTF-8");
  if (id->find('\n') != std::string::npos) fail("a client id of more than one line");
  if (id->front() == '"' || id->back() == '"') fail("a client id in quotes");
  const auto url = auth::authorization_url("https://accounts.example/auth", *id, "http://127.0.0.1:8849/callback",
                                           "openid", "state");
  for (char c : url) {
    if (!is_address_char(c)) fail("a consent address with a character it may not hold");
  }
  return 0;
}
