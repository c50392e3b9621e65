/*
 * Turns a slash-separated resource name into a path under /v1, encoding each segment separately,
 * so "forms/x" gives "/v1/forms/x" with the slash kept.
 */
#include "vexa/fake/google/paths.hpp"

#include "vexa/http.hpp"

namespace vexa::fake {

std::string path_segment(std::string_view value) { return vexa::http::encode_path_segment(value).value(); }

std::string resource_path(std::string_view resource_name) {
  std::string path = "/v1";
  while (true) {
    const auto slash = resource_name.find('/');
    path += "/" + path_segment(resource_name.substr(0, slash));
    if (slash == std::string_view::npos) return path;
    resource_name.remove_prefix(slash + 1);
  }
}

}  // namespace vexa::fake
