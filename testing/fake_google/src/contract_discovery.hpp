#pragma once
// Google's discovery documents as the fake Google's contract checks read them: each API's methods with
// the paths they answer on. The documents are read once per process (see vexa/fake/google/contract.hpp).
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vexa::fake::google_contract {

using nlohmann::json;

// The member `key` of a document's object, or an empty object when it has none.
[[nodiscard]] const json& part(const json& object, const char* key);

// One segment of a path template: a literal, or a variable between a literal prefix and suffix
// ("{documentId}:batchUpdate"). A "{+name}" variable spans one or more whole segments.
struct Segment {
  bool variable = false;
  bool spans = false;
  std::string prefix;  // the whole literal when not a variable
  std::string suffix;
};
using Template = std::vector<Segment>;

struct Api;

struct Method {
  const Api* api = nullptr;
  std::string id;  // "docs.documents.batchUpdate"
  std::string http_method;
  std::vector<Template> templates;
  const json* definition = nullptr;
};

struct Api {
  json document;
  // Google's newer API front end (the documents list the "$.xgafv" parameter): it refuses unknown query
  // parameters and takes a member's proto name (snake_case) as well as its JSON name.
  bool newer_front_end = false;
  std::vector<Method> methods;
};

struct Contract {
  std::vector<std::unique_ptr<Api>> apis;
  std::set<std::string, std::less<>> prefixes;  // first segments of every API path
};

// The documents, read on first use; std::runtime_error when a document is missing or no JSON.
[[nodiscard]] const Contract& discovery();

// The path's "/"-separated segments, without the leading "/".
[[nodiscard]] std::vector<std::string_view> split_path(std::string_view path);

// The method of that HTTP method whose path matches best (literal segments over variables), or null.
[[nodiscard]] const Method* find_method(const Contract& contract, std::string_view http_method, std::string_view path);

}  // namespace vexa::fake::google_contract
