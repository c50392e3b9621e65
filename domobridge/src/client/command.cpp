/*
 * Backs redaction for log lines: redact_secrets rebuilds objects and arrays at any depth, tests
 * each object key with is_secret_name and returns scalars unchanged.
 */
#include "client/command.hpp"

namespace domobridge::ha {

using json = nlohmann::ordered_json;

bool is_secret_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // Substring match on the lowered name, so "Refresh_Token" becomes "refresh_token" and matches
  // "token".
  for (std::string_view word : {"token", "password", "passwd", "secret", "api_key", "apikey", "authorization",
                                "credential", "private_key"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

json redact_secrets(const json& value) {
  if (value.is_object()) {
    json out = json::object();
    // A null secret stays null rather than becoming "[redacted]".
    for (const auto& [key, item] : value.items())
      out[key] = is_secret_name(key) && !item.is_null() ? json("[redacted]") : redact_secrets(item);
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const auto& item : value) out.push_back(redact_secrets(item));
    return out;
  }
  return value;
}

}  // namespace domobridge::ha
