#pragma once
// A child process for end-to-end tests, connected over three pipes:
//
//   vexa::testing::ProcessOptions o;
//   o.program = path;
//   o.args = {"--serve"};
//   o.env_set["HOME"] = dir;
//   vexa::testing::Process p(o);
//   p.write_line(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
//   auto answer = p.read_line(5s);     // nothing when no line arrives in time
//   p.close_stdin();
//   auto status = p.wait(5s);          // exit status; nothing when it had to be killed
//   std::string log = p.stderr_text();
//
// Standard output and standard error are drained by background threads, so a chatty child never
// blocks on a full pipe. SIGPIPE is ignored in the test process so that writing to a child that has
// ended gives an error instead of killing the test.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vexa::testing {

struct ProcessOptions {
  std::string program;                          // path of the executable
  std::vector<std::string> args;                // arguments after the program name
  bool inherit_env = true;                      // start from this process's environment
  std::map<std::string, std::string> env_set;   // variables set (or replaced), after env_unset
  std::vector<std::string> env_unset;           // variables removed
  std::string cwd;                              // working directory; empty: this process's
};

class Process {
 public:
  explicit Process(const ProcessOptions& options);  // throws std::runtime_error when it cannot start
  ~Process();                                        // kills the child if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // Writes to the child's standard input; false when the pipe is closed or broken.
  bool write(std::string_view text);
  bool write_line(std::string_view line) { return write(std::string(line) + "\n"); }
  void close_stdin();

  // The next line of standard output (without its line break), or nothing when none arrives within
  // `timeout` or the output has ended. An unterminated last line is given once the output ends.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Waits until standard output ends and gives what is left unread.
  std::string read_rest_of_stdout(std::chrono::milliseconds timeout);

  // Waits for the child to end: its exit status, 128 + the signal number when a signal ended it, or
  // nothing when it did not end within `timeout` (it is then killed).
  std::optional<int> wait(std::chrono::milliseconds timeout);

  // Everything the child wrote to standard error so far (all of it once `wait` has returned).
  std::string stderr_text();
  // Waits until standard error holds `needle` or `timeout` passes.
  bool wait_for_stderr(std::string_view needle, std::chrono::milliseconds timeout);

 private:
  struct Stream {
    std::mutex mutex;
    std::condition_variable cv;
    std::string data;
    bool ended = false;
  };
  void drain(int fd, Stream& stream);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::optional<int> status_;
  Stream out_, err_;
  std::thread out_thread_, err_thread_;
};

}  // namespace vexa::testing
