#pragma once
// The guest's storage folders: the application data folder, settled and created at start-up, and
// the documents folder, settled and created on the first request. The host may name either
// folder through the environment; otherwise both follow fixed layouts under the user's home.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavrin {

struct GuestRuntime;

// Reads one environment variable: its value when set and valid UTF-8 (an empty value counts),
// otherwise nullopt.
using EnvReader = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment.
[[nodiscard]] std::optional<std::string> process_env(const std::string& name);

// The home folder the password database gives for the current user, when it has one.
[[nodiscard]] std::optional<std::string> passwd_home();

// HOME when set and not empty, else `passwd_home_lookup()` when not empty, else none.
[[nodiscard]] std::optional<std::filesystem::path> find_home(
    const EnvReader& env, const std::function<std::optional<std::string>()>& passwd_home_lookup =
                              passwd_home);

// The application data folder: TAVRIN_APP_DATA_DIR; else home + "Library/Application Support" +
// "com.quillfernsystems.Vexa/apps" + TAVRIN_APP_ID; else "/tmp/vexa/apps" + TAVRIN_APP_ID; else
// "/tmp/tavrin/apps/unknown". Components are joined by path rules (an absolute one replaces
// what stands before it).
[[nodiscard]] std::filesystem::path choose_app_data_dir(
    const EnvReader& env, const std::optional<std::filesystem::path>& home);

// The documents folder: TAVRIN_DOCUMENTS_DIR; else home + "Documents/Vexa/documents" +
// TAVRIN_APP_NAME; else `app_data_dir` + "documents".
[[nodiscard]] std::filesystem::path choose_documents_dir(
    const EnvReader& env, const std::optional<std::filesystem::path>& home,
    const std::filesystem::path& app_data_dir);

// Creates the folder's "databases", "files" and "cache" subfolders (and the folder with them);
// failures are ignored. Logs "App data directory: " + the folder.
void prepare_app_data_dir(const std::filesystem::path& folder);

// The documents folder of the runtime, settled, created and logged on the first call; later
// calls return the same path and do nothing else. Never fails.
std::filesystem::path enable_documents_dir(GuestRuntime& runtime);
std::filesystem::path enable_documents_dir(GuestRuntime& runtime, const EnvReader& env);

}  // namespace tavrin
