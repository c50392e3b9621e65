#pragma once
// One Home Assistant WebSocket command as the tools build it: its `type` and the members that follow
// `id` and `type` in the message, in the order they are sent. The builders of every command the tools
// send live in client/commands/, one header per area of Home Assistant's API, as small pure
// functions, so that each command and its members can be read and checked in one place. Tool bodies
// never write a command inline: they call a builder and hand the result to WsPool::command.
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace domobridge::ha {

struct Command {
  std::string type;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
};

// A command that carries no members besides `id` and `type`.
inline Command bare(std::string_view type) { return Command{std::string(type), nlohmann::ordered_json::object()}; }

// A copy of `value` in which the values of members named like secrets (tokens, passwords, keys,
// authorisation, credentials) are replaced by "[redacted]", at any depth. Every log line that shows
// a command or its answer goes through it.
nlohmann::ordered_json redact_secrets(const nlohmann::ordered_json& value);

// Whether a member name looks like it holds a secret (ASCII case ignored).
bool is_secret_name(std::string_view name);

}  // namespace domobridge::ha
