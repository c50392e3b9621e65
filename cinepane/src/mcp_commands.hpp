#pragma once
// Playback commands that another program drops into the application data folder as
// `pending_command.json`: one JSON command per file, read, logged, deleted and carried out.
#include <chrono>
#include <cstdint>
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

struct PlayerState;

// The command file and its polling state.
struct CommandFile {
  std::filesystem::path path;  // application data folder + "pending_command.json"
  std::chrono::steady_clock::time_point last_poll;
  std::chrono::milliseconds interval{250};
  // A file that does not parse (or is not UTF-8) is left alone while it was changed less than
  // this long ago: its writer may not have finished it yet.
  std::chrono::milliseconds settle_time{1000};
  // Deletes the file; false when it could not be deleted.
  std::function<bool(const std::filesystem::path&)> remove;

  // A file that was handled but could not be deleted, so that the same command is not carried
  // out again at every poll. A changed file is new.
  struct Seen {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtime_ns = 0;
    std::string content;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  std::optional<Seen> undeleted;

  explicit CommandFile(std::filesystem::path p);
};

// At most once per interval: reads the command file, deletes it and carries the command out.
// Returns true when a command was carried out.
bool poll_command_file(CommandFile& file, std::chrono::steady_clock::time_point now, PlayerState& player);

// Carries one command out through the engine.
void apply_mcp_command(const McpCommand& command, PlayerState& player);

}  // namespace cinepane
