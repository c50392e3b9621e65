/*
 * Settles the guest's home, application data and documents folders from an environment reader,
 * with the password database as a fallback for the home. Each chooser takes its inputs as
 * arguments, so a caller can pass its own reader and lookup. `enable_documents_dir` caches its
 * result in the runtime, so the documents folder is settled and created only once.
 */
#include "storage.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "log.hpp"
#include "runtime.hpp"
#include "vexa/utf8.hpp"

namespace tavrin {

namespace fs = std::filesystem;

std::optional<std::string> process_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  // A value that is not valid UTF-8 is reported as unset, so callers fall through to their next
  // choice.
  if (!vexa::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> passwd_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no limit; 16384 bytes is then the starting size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    // Doubling stops once the buffer reaches 1 MiB; a further ERANGE then ends in nullopt below.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // getpwuid_r returns 0 with a null result when the user has no entry.
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    return std::string(found->pw_dir);
  }
}

std::optional<fs::path> find_home(const EnvReader& env,
                                  const std::function<std::optional<std::string>()>& passwd_home_lookup) {
  if (env) {
    // An empty HOME is skipped like an unset one, so the password lookup is tried next.
    if (auto home = env("HOME"); home && !home->empty()) return fs::path(*home);
  }
  if (passwd_home_lookup) {
    if (auto home = passwd_home_lookup(); home && !home->empty()) return fs::path(*home);
  }
  return std::nullopt;
}

fs::path choose_app_data_dir(const EnvReader& env, const std::optional<fs::path>& home) {
  if (auto dir = env("TAVRIN_APP_DATA_DIR")) return fs::path(*dir);
  if (auto id = env("TAVRIN_APP_ID")) {
    if (home) {
      return *home / "Library/Application Support" / "com.quillfernsystems.Vexa/apps" / *id;
    }
    return fs::path("/tmp/vexa/apps") / *id;
  }
  return fs::path("/tmp/tavrin/apps/unknown");
}

fs::path choose_documents_dir(const EnvReader& env, const std::optional<fs::path>& home,
                              const fs::path& app_data_dir) {
  if (auto dir = env("TAVRIN_DOCUMENTS_DIR")) return fs::path(*dir);
  if (auto name = env("TAVRIN_APP_NAME"); name && home) {
    return *home / "Documents/Vexa/documents" / *name;
  }
  return app_data_dir / "documents";
}

void prepare_app_data_dir(const fs::path& folder) {
  for (const char* sub : {"databases", "files", "cache"}) {
    std::error_code ignored;
    fs::create_directories(folder / sub, ignored);
  }
  VLOG_INFO(log_target::kRuntime, "App data directory: {}", folder.string());
}

fs::path enable_documents_dir(GuestRuntime& runtime, const EnvReader& env) {
  if (runtime.documents_dir) return *runtime.documents_dir;
  fs::path dir = choose_documents_dir(env, find_home(env), runtime.app_data_dir);
  std::error_code ignored;
  // A failed creation is ignored, so the returned folder may not exist; it is cached all the same.
  fs::create_directories(dir, ignored);
  VLOG_INFO(log_target::kStorage, "Documents directory enabled: {}", dir.string());
  runtime.documents_dir = dir;
  return dir;
}

fs::path enable_documents_dir(GuestRuntime& runtime) {
  return enable_documents_dir(runtime, process_env);
}

}  // namespace tavrin
