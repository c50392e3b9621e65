#include "vexa/testing/log_capture.hpp"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "vexa/log.hpp"

namespace vexa::testing {
namespace {

// The variable the captures name as their filter variable; never set, so their own filter holds.
constexpr const char* kUnsetFilterVariable = "VEXA_TEST_LOG_CAPTURE_FILTER";

// The log file of this process, made on first use and removed from its folder at once. It stays
// open for the life of the process, so a line that a lingering thread writes after a capture ended
// can never land in a descriptor that was closed and reused.
int log_fd() {
  static const int fd = [] {
    std::string path = "/tmp/vexa-test-log-XXXXXX";
    const int f = ::mkstemp(path.data());
    ::unlink(path.c_str());
    ::unsetenv(kUnsetFilterVariable);
    return f;
  }();
  return fd;
}

void install(const std::string& filter) {
  vexa::log::Options options;
  options.filter_env = kUnsetFilterVariable;
  options.default_filter = filter;
  options.fd = log_fd();
  options.color = false;
  vexa::log::init(options);
}

}  // namespace

LogCapture::LogCapture(const std::string& filter) : start_(::lseek(log_fd(), 0, SEEK_END)) { install(filter); }

LogCapture::~LogCapture() { install(""); }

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

}  // namespace vexa::testing
