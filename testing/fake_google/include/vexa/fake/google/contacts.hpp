#pragma once
// People API persons and contact groups for the fake Google.
//
//   vexa::fake::contacts::serve_person(google, "people/c1", R"({"resourceName":"people/c1","etag":"%E1"})");
//   vexa::fake::contacts::serve_group(google, "contactGroups/g1", R"({"name":"Friends","memberCount":2})");
//   google.on("PATCH", vexa::fake::contacts::person_path("people/c1") + ":updateContact", ...);
//
// A resource name's parts go into the path one percent-encoded segment each, as the tools send them;
// custom methods follow the name after ":" (people/c1:updateContact).
#include <string>
#include <string_view>

#include "vexa/fake/google/paths.hpp"
#include "vexa/fake/http_server.hpp"

namespace vexa::fake::contacts {

// "/v1/" + the resource name, each "/"-separated part percent-encoded.
using vexa::fake::resource_path;
[[nodiscard]] inline std::string person_path(std::string_view resource_name) { return resource_path(resource_name); }

// Answers every GET of the person (whatever its query) with `person` (JSON text).
void serve_person(FakeHttpServer& google, std::string_view resource_name, std::string person);

// Answers every GET of the group with `group` (JSON text).
void serve_group(FakeHttpServer& google, std::string_view resource_name, std::string group);

// A person as the People API gives it: resourceName, etag and one name, e-mail and phone when not empty.
[[nodiscard]] std::string person(std::string_view resource_name, std::string_view etag, std::string_view name,
                                 std::string_view email = "", std::string_view phone = "");

}  // namespace vexa::fake::contacts
