/*
 * Builds the refusals the fake's stores send for command members that break a schema, turns a name
 * into an id, and reads a text member of a JSON object. schema_refusal checks required members
 * before unknown ones, so a message that both lacks a required member and carries an unknown one
 * is refused for the missing member.
 */
#include "schema.hpp"

#include <algorithm>

namespace vexa::testing::ha_schema {

WsReply missing_key(std::string_view key) {
  return WsReply::error("invalid_format", "required key not provided @ data['" + std::string(key) + "']");
}

WsReply extra_key(std::string_view key) {
  return WsReply::error("invalid_format", "extra keys not allowed @ data['" + std::string(key) + "']");
}

std::optional<WsReply> schema_refusal(const Json& message, const std::vector<std::string_view>& required,
                                      const std::vector<std::string_view>& optional) {
  // Required members are checked in the order given, so the first one missing in that list is the
  // one reported.
  for (std::string_view key : required)
    if (!message.contains(key)) return missing_key(key);
  for (const auto& [key, value] : message.items()) {
    // Every command carries these two envelope members, so they never count as extra even when
    // neither list names them.
    if (key == "id" || key == "type") continue;
    const bool known = std::find(required.begin(), required.end(), key) != required.end() ||
                       std::find(optional.begin(), optional.end(), key) != optional.end();
    if (!known) return extra_key(key);
  }
  return std::nullopt;
}

std::string slug_id(std::string_view text) {
  std::string out;
  // gap is set only once something has been written, so leading separators add no "_", and
  // trailing ones leave gap set without ever writing it: " -Living  Room!" gives "living_room".
  bool gap = false;
  for (char c : text) {
    // Only ASCII letters and digits are kept; any other byte, including each byte of a non-ASCII
    // character, acts as a separator.
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    if (!alnum) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += '_';
    gap = false;
    out += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  // Text with no letters or digits, such as "" or "!!!", gives "unnamed".
  return out.empty() ? "unnamed" : out;
}

std::string text_of(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace vexa::testing::ha_schema
