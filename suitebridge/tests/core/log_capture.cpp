#include "log_capture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "vexa/log.hpp"

namespace suitebridge::testing {

LogCapture::LogCapture(const std::string& filter) {
  std::string tmpl = "/tmp/sb-log-XXXXXX";
  fd_ = ::mkstemp(tmpl.data());
  path_ = tmpl;
  ::unsetenv("SUITEBRIDGE_TEST_CAPTURE_LOG");
  vexa::log::Options options;
  options.filter_env = "SUITEBRIDGE_TEST_CAPTURE_LOG";
  options.default_filter = filter;
  options.fd = fd_;
  options.color = false;
  vexa::log::init(options);
}

LogCapture::~LogCapture() {
  vexa::log::Options options;
  options.filter_env = "SUITEBRIDGE_TEST_CAPTURE_LOG";
  options.default_filter = "";
  vexa::log::init(options);
  ::close(fd_);
  ::unlink(path_.c_str());
}

std::string LogCapture::text() const {
  std::ifstream in(path_);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int LogCapture::count(const std::string& needle) const {
  std::istringstream lines(text());
  int n = 0;
  for (std::string line; std::getline(lines, line);) n += line.find(needle) != std::string::npos;
  return n;
}

}  // namespace suitebridge::testing
