#pragma once
// Drive items for the fake Google: metadata answered by path, whatever fields a request asks for.
//
//   vexa::fake::drive::serve_item(google, "f1", R"({"id":"f1","name":"Plan","mimeType":"text/plain"})");
//   vexa::fake::drive::serve_shortcut(google, "s1", "f1");   // s1 is a shortcut to f1
//
// Each Google service keeps its reusable replies in a header of its own beside this one
// (vexa/fake/google/<service>.hpp, src/<service>.cpp), so that work on one service never edits another's.
#include <string>
#include <string_view>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake::drive {

// The path of one item's metadata: "/drive/v3/files/" + the id as one percent-encoded segment.
[[nodiscard]] std::string file_path(std::string_view id);

// Answers every GET of the item's metadata path with `metadata` (JSON text), status 200.
void serve_item(FakeHttpServer& google, std::string_view id, std::string metadata);

// Serves `id` as a Drive shortcut whose target is `target`.
void serve_shortcut(FakeHttpServer& google, std::string_view id, std::string_view target);

}  // namespace vexa::fake::drive
