#include "log_capture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "vexa/log.hpp"

namespace suitebridge::testing {

namespace {

// The log file of this process, opened and installed on first use (and removed from the folder at
// once: the descriptor keeps it readable).
int log_fd() {
  static const int fd = [] {
    std::string path = "/tmp/sb-log-XXXXXX";
    const int f = ::mkstemp(path.data());
    ::unlink(path.c_str());
    ::unsetenv("SUITEBRIDGE_TEST_CAPTURE_LOG");
    vexa::log::Options options;
    options.filter_env = "SUITEBRIDGE_TEST_CAPTURE_LOG";
    options.default_filter = "debug";
    options.fd = f;
    options.color = false;
    vexa::log::init(options);
    return f;
  }();
  return fd;
}

}  // namespace

LogCapture::LogCapture() : start_(::lseek(log_fd(), 0, SEEK_END)) {}

std::string LogCapture::text() const {
  std::string out;
  char buf[4096];
  off_t at = start_;
  for (ssize_t n; (n = ::pread(log_fd(), buf, sizeof buf, at)) > 0; at += n) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

int LogCapture::count(const std::string& needle) const {
  std::istringstream lines(text());
  int n = 0;
  for (std::string line; std::getline(lines, line);) n += line.find(needle) != std::string::npos;
  return n;
}

}  // namespace suitebridge::testing
