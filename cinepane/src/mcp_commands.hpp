#pragma once
// Playback commands that another program drops into the application data folder as
// `pending_command.json`: one JSON command per file, read, logged, deleted and carried out.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cinepane {

struct McpCommand {
  enum class Kind { Play, Pause, Resume, TogglePause, Stop };
  Kind kind = Kind::Pause;
  std::string source;  // Play only: a path or URL

  friend bool operator==(const McpCommand&, const McpCommand&) = default;
};

// Parses one command, tagged by "type": either an object ({"type":"play","source":"…"}, other
// members ignored) or an array (["play", "…"], ["stop"]). Only whitespace may follow the value.
// The error is the JSON reader's message, with " at line L column C" where the position is known.
std::expected<McpCommand, std::string> parse_mcp_command(std::string_view text);

// The log form: Play { source: "…" }, Pause, Resume, TogglePause or Stop.
std::string debug_form(const McpCommand& command);

}  // namespace cinepane
