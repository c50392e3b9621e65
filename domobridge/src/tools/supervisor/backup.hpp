#pragma once
// Backups of the installation through Home Assistant's backup manager: making one and waiting until
// it is stored, and restoring one after a safety backup of the current state.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"
#include "util/clock.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class WsPool;
}

namespace domobridge::tools::backup {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view kLogTarget = "domobridge::tools::backup";

// A backup is looked for every 2 seconds, at most 60 times (120 seconds of pauses).
inline constexpr std::chrono::milliseconds kPollInterval{std::chrono::seconds(2)};
inline constexpr int kMaxPolls = 60;

// The default password of automatic backups: the command's error, none when Home Assistant has none
// configured, or the password (an empty one included). Used by both tools, never logged or shown.
vexa::Result<std::optional<std::string>> default_backup_password(WsPool& ws);

// The local time of `clock` as "2025-03-04_21:07:09", the time stamp of backup names.
std::string time_stamp(const util::Clock& clock);

vexa::Result<Json> create_backup(const ToolHandles& h, const params::BackupCreateParams& p);
vexa::Result<Json> restore_backup(const ToolHandles& h, const params::BackupRestoreParams& p);

}  // namespace domobridge::tools::backup
