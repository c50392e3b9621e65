#pragma once
// Error answers in the form Google's APIs give them:
//
//   google.enqueue("GET", path, vexa::fake::google_error(429, "Quota exceeded for quota metric ..."));
//   // {"error":{"code":429,"message":"Quota exceeded ...","status":"RESOURCE_EXHAUSTED"}}
#include <string_view>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake {

// `status` with the body {"error": {"code", "message", "status"}}, the status word Google pairs with
// it (400 INVALID_ARGUMENT, 401 UNAUTHENTICATED, 403 PERMISSION_DENIED, 404 NOT_FOUND, 409 ABORTED,
// 429 RESOURCE_EXHAUSTED, 500 INTERNAL, 503 UNAVAILABLE; UNKNOWN otherwise).
[[nodiscard]] Reply google_error(int status, std::string_view message);

}  // namespace vexa::fake
