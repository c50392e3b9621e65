/*
 * Builds Google's JSON error reply, with the code, the message and a status word; statuses without
 * a listed word read UNKNOWN.
 */
#include "vexa/fake/google/errors.hpp"

#include <nlohmann/json.hpp>

namespace vexa::fake {

namespace {

const char* status_word(int status) {
  switch (status) {
    case 400: return "INVALID_ARGUMENT";
    case 401: return "UNAUTHENTICATED";
    case 403: return "PERMISSION_DENIED";
    case 404: return "NOT_FOUND";
    case 409: return "ABORTED";
    case 429: return "RESOURCE_EXHAUSTED";
    case 500: return "INTERNAL";
    case 503: return "UNAVAILABLE";
    default: return "UNKNOWN";
  }
}

}  // namespace

Reply google_error(int status, std::string_view message) {
  const nlohmann::json body = {{"error", {{"code", status}, {"message", message}, {"status", status_word(status)}}}};
  return Reply::json(status, body.dump());
}

}  // namespace vexa::fake
