#pragma once
// Request paths as the tools write them, for the fake Google's services.
//
//   vexa::fake::path_segment("a b")                  // "a%20b"
//   vexa::fake::resource_path("spaces/A/messages/1")  // "/v1/spaces/A/messages/1"
#include <string>
#include <string_view>

namespace vexa::fake {

// One path segment, percent-encoded (vexa::http::encode_path_segment); the value must be one that
// function accepts.
[[nodiscard]] std::string path_segment(std::string_view value);

// "/v1/" + the resource name, each "/"-separated part percent-encoded: the path of a Chat or People
// API resource ("spaces/A/messages/m1", "people/c1").
[[nodiscard]] std::string resource_path(std::string_view resource_name);

}  // namespace vexa::fake
