#pragma once
// The one check of an add-on slug before it goes into a Supervisor endpoint ("/addons/{slug}/info",
// "/addons/{slug}/logs" ...). Every tool that names an add-on uses it, so that a slug can never add
// path segments, a query or a traversal to the endpoint.
#include <string>
#include <string_view>

namespace domobridge::util {

// True when the slug is non-empty and made only of ASCII letters, digits, '_' and '-' (the form the
// Supervisor gives its add-ons, "core_mosquitto", "a0d7b954_vscode").
constexpr bool is_valid_addon_slug(std::string_view slug) {
  if (slug.empty()) return false;
  for (char c : slug) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_' && c != '-') return false;
  }
  return true;
}

// The message that refuses a slug failing the check.
inline std::string invalid_addon_slug_message(std::string_view slug) {
  return "Invalid add-on slug '" + std::string(slug) + "': use only letters, digits, '_' and '-'";
}

}  // namespace domobridge::util
