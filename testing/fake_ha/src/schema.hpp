#pragma once
// What the fake's stores share: Home Assistant's refusals of command members that do not fit a
// command's schema, worded as it words them, the object id it makes of a name, and reading a text
// member.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_ha/fake_ha.hpp"

namespace vexa::testing::ha_schema {

using Json = FakeHa::Json;
using WsReply = FakeHa::WsReply;

// "required key not provided @ data['<key>']" (code invalid_format).
WsReply missing_key(std::string_view key);

// "extra keys not allowed @ data['<key>']" (code invalid_format).
WsReply extra_key(std::string_view key);

// The refusal of a command whose members do not fit its schema: the first required member missing,
// else the first member that is neither required nor optional ("id" and "type" always fit); none
// when they fit.
std::optional<WsReply> schema_refusal(const Json& message, const std::vector<std::string_view>& required,
                                      const std::vector<std::string_view>& optional);

// A name as a registry or helper id: lower-case ASCII letters and digits, each run of anything else
// between them one "_"; "unnamed" when nothing is left ("Living Room" -> "living_room").
std::string slug_id(std::string_view text);

// The member `key` of `object` when it is a text; empty otherwise (and for a non-object).
std::string text_of(const Json& object, std::string_view key);

}  // namespace vexa::testing::ha_schema
