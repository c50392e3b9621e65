#include "vexa/fake/google/contacts.hpp"

#include <nlohmann/json.hpp>

#include "vexa/http.hpp"

namespace vexa::fake::contacts {

std::string resource_path(std::string_view resource_name) {
  std::string path = "/v1";
  while (true) {
    const auto slash = resource_name.find('/');
    path += "/" + vexa::http::encode_path_segment(resource_name.substr(0, slash)).value();
    if (slash == std::string_view::npos) return path;
    resource_name.remove_prefix(slash + 1);
  }
}

void serve_person(FakeHttpServer& google, std::string_view resource_name, std::string person) {
  google.on("GET", resource_path(resource_name), Reply::json(200, std::move(person)));
}

void serve_group(FakeHttpServer& google, std::string_view resource_name, std::string group) {
  google.on("GET", resource_path(resource_name), Reply::json(200, std::move(group)));
}

std::string person(std::string_view resource_name, std::string_view etag, std::string_view name,
                   std::string_view email, std::string_view phone) {
  nlohmann::json p = {{"resourceName", resource_name},
                      {"etag", etag},
                      {"names", nlohmann::json::array({{{"displayName", name}}})}};
  if (!email.empty()) p["emailAddresses"] = nlohmann::json::array({{{"value", email}}});
  if (!phone.empty()) p["phoneNumbers"] = nlohmann::json::array({{{"value", phone}}});
  return p.dump();
}

}  // namespace vexa::fake::contacts
