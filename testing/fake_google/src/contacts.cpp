/*
 * Registers fake People API routes that serve preset person or group JSON at a resource path, and
 * builds minimal person JSON. person always writes resourceName, etag and a single display name,
 * and adds one email or phone entry only when that argument is non-empty.
 */
#include "vexa/fake/google/contacts.hpp"

#include <nlohmann/json.hpp>

namespace vexa::fake::contacts {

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
