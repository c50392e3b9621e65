// The file dialog on Linux desktops: zenity or kdialog, run without a shell, with its output
// captured.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file_picker.hpp"
#include "unix_channel.hpp"

// Declared here so the spawned dialog gets this process's environment unchanged through
// posix_spawn's last argument.
extern char** environ;

namespace tavrin {

namespace {

namespace fs = std::filesystem;

// The first executable named `name` in a PATH directory.
std::optional<fs::path> find_on_path(const std::string& name) {
  // Without PATH nothing is searched and the caller falls through to the next dialog or to the
  // spawn-failure run.
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view dirs(path);
  // Splits PATH on colons, for example "/usr/bin::/bin" gives "/usr/bin", "" and "/bin"; when no
  // colon is left, the last piece is taken and `dirs` becomes empty, which ends the loop.
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    // Empty entries are skipped rather than searched as the working directory.
    if (dir.empty()) continue;
    fs::path candidate = fs::path(dir) / name;
    // Needs execute permission for this process, so a file that exists but is not executable is
    // passed over in favour of a later directory.
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> extension_patterns(const FileFilter& filter) {
  std::vector<std::string> out;
  // Turns each dotless extension into a glob, for example "png" becomes "*.png".
  for (const auto& ext : filter.extensions) out.push_back("*." + ext);
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

std::vector<std::string> zenity_arguments(const fs::path& program, const FilePickerRequest& request) {
  std::vector<std::string> args{program.string(), "--file-selection", "--title=" + request.title};
  // Appending an empty component adds a trailing separator, so "/home/u" is passed as
  // "--filename=/home/u/".
  if (request.default_dir) args.push_back("--filename=" + (*request.default_dir / "").string());
  for (const auto& filter : request.filters) {
    if (filter.extensions.empty()) continue;
    // A filter "Images" with png and jpg gives "--file-filter=Images | *.png *.jpg"; filters
    // without extensions add no argument.
    args.push_back("--file-filter=" + filter.name + " | " + join(extension_patterns(filter), " "));
  }
  return args;
}

std::vector<std::string> kdialog_arguments(const fs::path& program, const FilePickerRequest& request) {
  std::vector<std::string> args{program.string(), "--title", request.title, "--getopenfilename",
                                request.default_dir ? request.default_dir->string() : "."};
  std::vector<std::string> filters;
  for (const auto& filter : request.filters) {
    if (filter.extensions.empty()) continue;
    // Builds kdialog's "patterns|label" form, for example "*.png *.jpg|Images"; all filters then
    // go in one argument, separated by newlines.
    filters.push_back(join(extension_patterns(filter), " ") + "|" + filter.name);
  }
  if (!filters.empty()) args.push_back(join(filters, "\n"));
  return args;
}

// Reads both pipes to their end without letting either fill up.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    // A negative timeout blocks until a pipe is readable or closed; an error other than an
    // interrupt abandons both pipes with what has been read so far.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

DialogRun spawn_failed(int err) {
  DialogRun run;
  run.status = DialogRun::Status::SpawnFailed;
  run.spawn_error = std::strerror(err);
  return run;
}

// Runs the program with no input, capturing its output, and waits for it.
DialogRun run_captured(const std::vector<std::string>& args) {
  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC keeps the pipe ends from leaking into the dialog; only the copies placed on
  // descriptors 1 and 2 survive the exec.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return spawn_failed(errno);
  OwnedFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return spawn_failed(errno);
  OwnedFd err_read(err_pipe[0]), err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null so the dialog never waits on input from this process.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);

  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // argv[0] is the full path from find_on_path, since posix_spawn does not search PATH; it reports
  // failure as an error number in its return value, not in errno.
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return spawn_failed(rc);
  // The parent's write ends must be closed before draining, or the pipes would never reach end of
  // file while this process still held a writer.
  out_write.reset();
  err_write.reset();

  DialogRun run;
  // Draining comes before waitpid: a dialog that filled a pipe would otherwise block forever while
  // this thread waited for it to exit.
  drain(out_read.get(), err_read.get(), run.standard_output, run.standard_error);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return spawn_failed(errno);
  }
  run.status = DialogRun::Status::Exited;
  // A dialog killed by a signal counts as neither success nor cancellation.
  run.success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // Both dialogs exit with status 1 when the user cancels.
  run.cancelled = WIFEXITED(status) && WEXITSTATUS(status) == 1;
  return run;
}

}  // namespace

DialogRun run_desktop_dialog(const FilePickerRequest& request) {
  // zenity is tried first; kdialog is used only when no zenity is found.
  if (auto zenity = find_on_path("zenity")) return run_captured(zenity_arguments(*zenity, request));
  if (auto kdialog = find_on_path("kdialog")) {
    return run_captured(kdialog_arguments(*kdialog, request));
  }
  DialogRun run;
  run.status = DialogRun::Status::SpawnFailed;
  run.spawn_error = "no desktop file dialog (zenity or kdialog) found on PATH";
  return run;
}

}  // namespace tavrin
