// The text handling of the authorisation flow: the redirect's query, the settings file, the consent
// address, the scopes and the state token.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "auth/oauth.hpp"
#include "fmt/format.h"
#include "vexa/http.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::auth {

using vexa::utf8_lossy;

namespace {

// The lines of `text` split at "\n", a "\r" before the "\n" dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  // Example: "a\r\nb\n" gives {"a", "b"}, and a final "\n" adds no empty line. "a\n\nb" keeps the
  // empty middle line. A "\r" is dropped only when a "\n" follows it.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

// Short scope names: `oauth_scopes` puts the prefix before each one except "openid".
constexpr std::array<std::string_view, 39> kScopeNames = {
    "userinfo.email",       "userinfo.profile",       "openid",
    "calendar",             "calendar.readonly",      "calendar.events",
    "drive",                "drive.readonly",         "drive.file",
    "documents.readonly",   "documents",              "gmail.readonly",
    "gmail.send",           "gmail.compose",          "gmail.modify",
    "gmail.labels",         "gmail.settings.basic",   "chat.messages.readonly",
    "chat.messages",        "chat.spaces",            "chat.spaces.readonly",
    "spreadsheets.readonly", "spreadsheets",          "forms.body",
    "forms.body.readonly",  "forms.responses.readonly", "presentations",
    "presentations.readonly", "tasks",                "tasks.readonly",
    "contacts",             "contacts.readonly",      "cse",
    "script.projects",      "script.projects.readonly", "script.deployments",
    "script.deployments.readonly", "script.processes", "script.metrics",
};

}  // namespace

std::optional<std::string> callback_query_param(std::string_view url, std::string_view name) {
  // Everything up to the first '?' is skipped. The query then ends at any second '?', so for
  // "/callback?code=a?x=1" only "code=a" is searched.
  auto q = url.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(q + 1);
  query = query.substr(0, query.find('?'));
  while (true) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    auto eq = piece.find('=');
    // A piece without '=' never matches, even when it equals `name`. The first match wins:
    // "?code=1&code=2" gives "1". The value is then decoded, so "code=4%2Fab" gives "4/ab".
    if (eq != std::string_view::npos && piece.substr(0, eq) == name) {
      return utf8_lossy(vexa::http::percent_decode(piece.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query = query.substr(amp + 1);
  }
}

bool has_refresh_token_line(std::string_view text) {
  for (std::string_view line : split_lines(text)) {
    // Lines are not trimmed, so " refresh_token: x" with a leading space does not count as
    // present.
    if (line.starts_with("refresh_token:")) return true;
  }
  return false;
}

std::vector<std::string> oauth_scopes(std::string_view scope_prefix) {
  std::vector<std::string> scopes;
  for (std::string_view name : kScopeNames) {
    // With prefix "p/", "calendar" becomes "p/calendar" while "openid" stays bare. The linear scan
    // keeps the first occurrence of any repeated scope, in table order.
    std::string scope = name == "openid" ? std::string(name) : std::string(scope_prefix) + std::string(name);
    bool seen = false;
    for (const auto& s : scopes) seen = seen || s == scope;
    if (!seen) scopes.push_back(std::move(scope));
  }
  return scopes;
}

vexa::Error callback_bind_error(std::uint16_t port, std::string_view error) {
  return vexa::Error(fmt::format("Failed to start callback server on port {}: {}", port, error));
}

vexa::Error callback_receive_error(std::string_view error) {
  return vexa::Error(fmt::format("Failed to receive callback: {}", error));
}

std::optional<std::string> client_id_from_settings(std::string_view text) {
  // Settings text that is not valid UTF-8 names no id at all, whatever its lines say.
  if (!vexa::is_valid_utf8(text)) return std::nullopt;
  constexpr std::string_view kKey = "client_id:";
  for (std::string_view raw : split_lines(text)) {
    std::string_view line = vexa::text::trim_white_space(raw);
    if (!line.starts_with(kKey)) continue;
    while (line.starts_with(kKey)) line.remove_prefix(kKey.size());
    line = vexa::text::trim_white_space(line);
    // The first client_id line decides. An empty value or the placeholder ends the search instead
    // of moving on to a later line.
    if (line.empty() || line == kPlaceholder) return std::nullopt;
    while (!line.empty() && line.front() == '"') line.remove_prefix(1);
    while (!line.empty() && line.back() == '"') line.remove_suffix(1);
    // A quoted placeholder or a quoted empty value names no id either.
    if (line.empty() || line == kPlaceholder) return std::nullopt;
    // Example: `client_id: "abc"` gives "abc".
    return std::string(line);
  }
  return std::nullopt;
}

std::string percent_encode_strict(std::string_view text) { return vexa::http::percent_encode(text); }

std::string authorization_url(std::string_view endpoint, std::string_view client_id, std::string_view redirect_uri,
                              std::string_view scope, std::string_view state) {
  std::string url(endpoint);
  // Each of the four values goes through `percent_encode_strict`; the fixed parameters between
  // them are written as they stand.
  url += "?client_id=" + percent_encode_strict(client_id);
  url += "&redirect_uri=" + percent_encode_strict(redirect_uri);
  url += "&response_type=code&scope=" + percent_encode_strict(scope);
  url += "&access_type=offline&prompt=consent&state=" + percent_encode_strict(state);
  return url;
}

std::string new_state_token() {
  uuid_t id;
  uuid_generate_random(id);
  // The 37 bytes hold the 36 characters plus the terminating NUL that uuid_unparse_lower writes.
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

std::optional<std::filesystem::path> home_directory() {
  // A HOME that is set but empty is treated like an unset one.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
  // The entry's strings must fit in 4096 bytes. When they do not, getpwuid_r fails and no home is
  // found.
  std::array<char, 4096> buf{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

namespace {

// Reads the whole file. ENOENT gives std::nullopt through `missing`; other failures are errors.
vexa::Result<std::string> read_file(const std::filesystem::path& path, bool& missing, mode_t& mode) {
  missing = false;
  // ENOENT is not an error: `missing` is set and an empty text returned, so the caller creates the
  // file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      missing = true;
      return std::string();
    }
    return vexa::fail(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
  }
  struct stat st{};
  // A directory or any other non-regular file is refused before reading.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return vexa::fail(fmt::format("{} is not a regular file", path.string()));
  }
  // The permission bits, setuid, setgid and sticky included, are kept so that the replacement can
  // copy them.
  mode = st.st_mode & 07777;
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return vexa::fail(fmt::format("cannot read {}: {}", path.string(), std::strerror(err)));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Replaces `path` with `text`: a new file beside it, flushed, then renamed over it.
vexa::Result<void> replace_file(const std::filesystem::path& path, std::string_view text, std::optional<mode_t> mode) {
  std::random_device rd;
  // Example name: ".google-workspace-config.yaml.1234.0a1b2c3d.tmp". It sits in the same folder,
  // so the rename stays within one file system.
  const std::filesystem::path temp =
      path.parent_path() / fmt::format(".{}.{}.{:08x}.tmp", path.filename().string(), ::getpid(), rd());
  // O_EXCL makes an existing file of that name a failure. Without a copied mode, the new file gets
  // 0666 less the umask.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return vexa::fail(fmt::format("cannot create {}: {}", temp.string(), std::strerror(errno)));
  // `errno` is saved before close, which can overwrite it. A close failure still fails the whole
  // write.
  bool ok = (!mode || ::fchmod(fd, *mode) == 0) && write_all(fd, text) && ::fsync(fd) == 0;
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  // When the rename fails its own errno is reported. On every failure the temporary file is
  // removed and the original is left as it was.
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return {};
  if (ok) err = errno;
  ::unlink(temp.c_str());
  return vexa::fail(fmt::format("cannot write {}: {}", path.string(), std::strerror(err)));
}

}  // namespace

vexa::Result<void> mark_refresh_token(const std::filesystem::path& settings_path) {
  std::error_code ec;
  // Follow a symbolic link so that the file it names is updated and the link stays.
  std::filesystem::path path = settings_path;
  // An error while testing for a link counts as "not a link", and the given path is used.
  if (std::filesystem::is_symlink(settings_path, ec)) {
    auto target = std::filesystem::canonical(settings_path, ec);
    if (ec) return vexa::fail(fmt::format("cannot resolve {}: {}", settings_path.string(), ec.message()));
    path = target;
  }
  bool missing = false;
  mode_t mode = 0;
  auto text = read_file(path, missing, mode);
  if (!text) return std::unexpected(text.error());
  if (has_refresh_token_line(*text)) return {};
  // Example: "client_id: x" becomes "client_id: x\nrefresh_token: \"[configured]\"\n", the missing
  // newline added first.
  if (!text->empty() && text->back() != '\n') *text += '\n';
  *text += kRefreshTokenMarker;
  // An existing file's mode is carried over; a newly created file keeps the default mode.
  return replace_file(path, *text, missing ? std::nullopt : std::optional<mode_t>(mode));
}

}  // namespace suitebridge::auth
