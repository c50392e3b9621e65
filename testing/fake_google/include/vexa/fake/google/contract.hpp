#pragma once
// Google's published contract for its REST APIs, as the fake Google holds it: every request to an API
// path is checked against the method that Google's discovery documents give for its HTTP method and
// path, and refused as Google refuses it.
//
//   auto refusal = vexa::fake::google_contract_refusal(request);
//   if (refusal) return *refusal;      // 400 INVALID_ARGUMENT, or 404 for a path no method has
//
// What is checked:
// - the path: a path under an API's prefix ("/drive/v3/", "/v1/", "/upload/", ...) must match a method
//   of that HTTP method, else 404 as Google answers. Other paths (the token endpoint, the credential
//   service) are not Google API paths and pass unchecked.
// - the query: parameter names must be the API's or the method's (Google's newer APIs refuse others;
//   Calendar ignores them), with the type, enum value and time format the method declares; the ones
//   the method requires must be there.
// - the JSON body (or the JSON part of a multipart upload) against the method's request schema: member
//   names at every depth, JSON types (64-bit integers and other numbers may be JSON strings or numbers;
//   booleans only true or false), enum values, timestamps and durations of the newer APIs, days that
//   exist in every date and timestamp (no 2026-02-31, no month 13; Calendar's `date` and `dateTime`,
//   Drive's times, Tasks' `due` and the query's times too). Errors name the member's path as Google
//   writes it (`requests[0].update_text_style.text_style`).
// - field masks: every path of a partial response's `fields` ("nextPageToken,files(id,name)", "*" and
//   "a/b" included) names a member of the method's response; every path of an update or read mask (a
//   batch request's `fields`, `updateMask`, People's `personFields`) a member of the message it applies
//   to (the root its description states: `text_style` of a Docs updateTextStyle), "*" where Google
//   takes it.
// - rules that Google's descriptions state and a schema cannot: a weighted font family needs its font
//   family (Docs updateTextStyle); column properties cannot be unset (Docs updateSectionStyle);
//   out-of-office and focus-time events are never all-day, a dateTime without an offset needs a time
//   zone (Calendar events); a free/busy interval is two timestamps with offsets; a task's due date is an RFC 3339 timestamp (Tasks).
//
// The documents are read once per process from the folder scripts/google-discovery fills; without them
// the first use throws std::runtime_error naming the folder.
#include <optional>
#include <string>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake {

// Google's refusal of `request`, or nothing when Google would take it (or it is not for an API path).
[[nodiscard]] std::optional<Reply> google_contract_refusal(const RecordedRequest& request);

// The folder the discovery documents are read from.
[[nodiscard]] std::string google_discovery_folder();

}  // namespace vexa::fake
