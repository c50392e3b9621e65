/*
 * Starts a child process with posix_spawn, wires three pipes onto its standard input, output and
 * error, and drains output and error on two background threads into buffers guarded by a mutex and
 * a condition variable. Readers such as read_line and wait_for_stderr wait on that condition
 * variable until the data they need arrives, the stream ends or time runs out. wait polls the
 * child, records its status and joins the stderr thread so that stderr_text is complete. The
 * destructor closes stdin, kills and reaps a child with no recorded status, and joins both
 * threads.
 */
#include "vexa/testing/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <stdexcept>

extern char** environ;

namespace vexa::testing {
namespace {

// A map keeps one value per name, in sorted order. Unset is applied before set, so a name in both
// lists ends up set. Inherited entries without '=' are dropped.
std::vector<std::string> build_environment(const ProcessOptions& o) {
  std::map<std::string, std::string> env;
  if (o.inherit_env) {
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      const auto eq = entry.find('=');
      if (eq == std::string_view::npos) continue;
      env[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
    }
  }
  for (const auto& name : o.env_unset) env.erase(name);
  for (const auto& [name, value] : o.env_set) env[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

void make_pipe(int fds[2]) {
  // O_CLOEXEC keeps the child from inheriting the parent's pipe ends. dup2 clears the flag on fds
  // 0 to 2 only, so the child does not hold the write end of its own stdin, and stdin can still
  // reach end of file.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

}  // namespace

Process::Process(const ProcessOptions& options) {
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  std::vector<std::string> args{options.program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto env_strings = build_environment(options);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // posix_spawn returns its error number directly instead of setting errno, so rc is what strerror
  // gets.
  const int rc = ::posix_spawn(&pid_, options.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The parent's child-side ends are already closed above, whichever way the spawn went; on
  // failure the parent's ends are closed too, so nothing leaks.
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    throw std::runtime_error("cannot start " + options.program + ": " + std::strerror(rc));
  }
  stdin_fd_ = in[1];
  // The threads capture this, which stays valid because Process cannot be copied and the
  // destructor joins both threads.
  out_thread_ = std::thread([this, fd = out[0]] { drain(fd, out_); });
  err_thread_ = std::thread([this, fd = err[0]] { drain(fd, err_); });
}

Process::~Process() {
  close_stdin();
  // A recorded status means the child was already reaped, so it must not be killed or waited on
  // again.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  if (out_thread_.joinable()) out_thread_.join();
  if (err_thread_.joinable()) err_thread_.join();
}

void Process::drain(int fd, Stream& stream) {
  char buf[65536];
  for (;;) {
    const auto n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard lock(stream.mutex);
    // End of file and any read error other than EINTR both mark the stream ended and wake all
    // waiters.
    if (n <= 0) {
      stream.ended = true;
      stream.cv.notify_all();
      break;
    }
    stream.data.append(buf, static_cast<std::size_t>(n));
    stream.cv.notify_all();
  }
  ::close(fd);
}

// Loops over partial writes until all text is written. A broken pipe returns false, because
// SIGPIPE is ignored.
bool Process::write(std::string_view text) {
  if (stdin_fd_ < 0) return false;
  while (!text.empty()) {
    const auto n = ::write(stdin_fd_, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void Process::close_stdin() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
}

std::optional<std::string> Process::read_line(std::chrono::milliseconds timeout) {
  std::unique_lock lock(out_.mutex);
  std::size_t nl = std::string::npos;
  // The predicate is re-evaluated on every wakeup and leaves the newline position in nl for use
  // after the wait.
  out_.cv.wait_for(lock, timeout, [&] {
    nl = out_.data.find('\n');
    return nl != std::string::npos || out_.ended;
  });
  if (nl != std::string::npos) {
    std::string line = out_.data.substr(0, nl);
    out_.data.erase(0, nl + 1);
    return line;
  }
  // An unterminated tail is returned once, after output ends; the buffer is then empty, so the
  // next call gives nullopt.
  if (out_.ended && !out_.data.empty()) return std::exchange(out_.data, std::string());
  return std::nullopt;
}

std::string Process::read_rest_of_stdout(std::chrono::milliseconds timeout) {
  std::unique_lock lock(out_.mutex);
  out_.cv.wait_for(lock, timeout, [&] { return out_.ended; });
  return std::exchange(out_.data, std::string());
}

// Polls every 5 ms. A child ended by SIGTERM (15) yields 143.
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    if (r < 0 && errno != EINTR) {
      // A waitpid error other than EINTR records -1 as the status.
      status_ = -1;
      break;
    }
    // On timeout the child is killed and status_ is set to 137, so this call gives nullopt but
    // later calls return 137.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &st, 0);
      status_ = 128 + SIGKILL;
      if (err_thread_.joinable()) err_thread_.join();
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The child has ended; its pipes close once any grandchildren holding them end too.
  if (err_thread_.joinable()) err_thread_.join();
  return status_;
}

std::string Process::stderr_text() {
  std::lock_guard lock(err_.mutex);
  return err_.data;
}

bool Process::wait_for_stderr(std::string_view needle, std::chrono::milliseconds timeout) {
  std::unique_lock lock(err_.mutex);
  // Returns true only when the needle is present, so a stream that ended without it gives false.
  return err_.cv.wait_for(lock, timeout, [&] { return err_.data.find(needle) != std::string::npos || err_.ended; }) &&
         err_.data.find(needle) != std::string::npos;
}

}  // namespace vexa::testing
